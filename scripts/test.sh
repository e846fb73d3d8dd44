#!/usr/bin/env bash
# Builds if needed (scripts/build.sh), then runs the whole test suite.
#   scripts/test.sh [--sanitize] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh "$@"
sanitize=no
[ "${1:-}" = "--sanitize" ] && { sanitize=yes; shift; }
builddir=${1:-$([ "$sanitize" = yes ] && echo build-asan || echo build)}

# The hubiC plug-in is also tested against an OpenStack Swift on 127.0.0.1,
# stopped whatever the outcome.
objectstore=$builddir/objectstore
tests/hubic/objectstore.sh up "$objectstore" >/dev/null
trap 'tests/hubic/objectstore.sh down "$objectstore"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$builddir" --output-on-failure -j "$(nproc)"
