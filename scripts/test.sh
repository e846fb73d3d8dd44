#!/usr/bin/env bash
# Builds if needed (scripts/build.sh), then runs the whole test suite.
#   scripts/test.sh [--sanitize] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh "$@"
sanitize=no
[ "${1:-}" = "--sanitize" ] && { sanitize=yes; shift; }
builddir=${1:-$([ "$sanitize" = yes ] && echo build-asan || echo build)}

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$builddir" --output-on-failure -j "$(nproc)"
