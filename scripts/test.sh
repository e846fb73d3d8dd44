#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds if needed (as scripts/build.sh does), then runs the whole test suite,
# or the tests that the ctest arguments choose:
#   scripts/test.sh [--sanitize] [build dir] [--] [ctest arguments]
#   scripts/test.sh -R tst_hubicstore
# The tests run in a network namespace of their own where one can be made
# (as root, or in a user namespace): the servers that they and the real
# object store start are out of other users' reach, and two runs at once
# share no port. See scripts/lib/run-tests.sh for where none can be made.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build.sh
. scripts/lib/folders.sh

build_arguments=()
if [ "${1:-}" = --sanitize ]; then
    build_arguments+=("$1")
    shift
fi
if [ $# -gt 0 ] && [ "$1" != -- ] && [ "${1#-}" = "$1" ]; then
    build_arguments+=("$1")
    shift
fi
if [ "${1:-}" = -- ]; then
    shift
fi
build_plugins "${build_arguments[@]}"

# What the tests' namespace cannot download: ip, to bring its loopback up,
# and the real object store.
install_missing_packages iproute2
tests/hubic/objectstore.sh install

run=(scripts/lib/run-tests.sh "$build_dir" "$@")
if loopback_is_private; then
    exec "${run[@]}"
elif unshare --net true 2>/dev/null; then
    exec unshare --net -- "${run[@]}"
elif unshare --user --map-current-user --keep-caps --net --mount true 2>/dev/null; then
    # A root folder of the user's own, as the token store needs one (there).
    exec unshare --user --map-current-user --keep-caps --net --mount -- \
        scripts/lib/private-root.sh "${run[@]}"
fi
exec "${run[@]}"
