#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Fuzzes the import's reading code with libFuzzer and AddressSanitizer for a
# bounded time, seeded with the import tests' documents. Any crash, leak or
# hang (an input taking more than 10 s) ends it with a non-zero status.
#   tests/claimport/fuzz.sh [seconds] [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
builddir=${2:-build-fuzz}

. scripts/lib/packages.sh
install_missing_packages clang libclang-rt-14-dev

cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address"
cmake --build "$builddir" -j "$(nproc)" --target fuzz_claimport claimport_seeds

corpus="$builddir/fuzz-corpus"
rm -rf "$corpus"
"$builddir/tests/claimport/claimport_seeds" "$corpus"
"$builddir/tests/claimport/fuzz_claimport" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$builddir/" "$corpus"
