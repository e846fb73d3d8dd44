#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs ctest in a build folder, as scripts/test.sh does once the build is
# done:
#   scripts/lib/run-tests.sh BUILD_DIR [ctest arguments]
# Where loopback is private (a network namespace of its own), the real object
# store of the hubiC tests runs around the tests. Elsewhere the tests use the
# machine's loopback: one run at a time on the whole machine, since they
# listen on fixed ports, and with no object store, whose servers would be
# open to every local program: the real-server tests report themselves
# skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/folders.sh

build_dir=$1
shift
ctest=(ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)")

if loopback_is_private; then
    # A namespace made for the tests starts with its loopback down.
    ip -o link show dev lo | grep -q '[<,]UP[,>]' || ip link set dev lo up
    # The real-server tests fail, rather than skip, if the store is missing.
    export KORVANEL_REQUIRE_OBJECTSTORE=1
    exec tests/hubic/objectstore.sh run "$build_dir/objectstore" -- "${ctest[@]}" "$@"
fi

# The lock's file may have been made by another user: it is only read, and
# a link is not followed.
lock=/run/lock/korvanel-tests.lock
[ -d /run/lock ] || lock=/tmp/korvanel-tests.lock
if [ ! -e "$lock" ] && (set -C && : >"$lock") 2>/dev/null; then
    chmod 644 "$lock"
fi
if [ -L "$lock" ] || [ ! -f "$lock" ]; then
    echo "run-tests: $lock is not a plain file: not running the tests" >&2
    exit 1
fi
exec 9<"$lock"
{
    echo "run-tests: no network namespace can be made here, so the tests listen on this"
    echo "machine's loopback, one run at a time ($lock), and the real-server tests are skipped."
} >&2
if ! flock --nonblock 9; then
    echo "run-tests: waiting for another run of the tests on this machine" >&2
    flock 9
fi
"${ctest[@]}" "$@"
