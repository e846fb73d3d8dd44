#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds if needed (as scripts/build.sh does), then runs the whole test suite.
#   scripts/test.sh [--sanitize] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build.sh
build_plugins "$@"

# The hubiC plug-in is also tested against an OpenStack Swift on 127.0.0.1,
# stopped whatever the outcome.
objectstore=$build_dir/objectstore
tests/hubic/objectstore.sh up "$objectstore" >/dev/null
trap 'tests/hubic/objectstore.sh down "$objectstore"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
