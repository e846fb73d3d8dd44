#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Lists the C++ files whose layout differs from what clang-format 14 makes of
# them with .clang-format, and fails if there is one. Checks the files named,
# or every header and source that git tracks.
#   scripts/check-format.sh [file...]
# To fix a listed file: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

# Another version lays some constructs out otherwise: only 14 is the reference.
formatter=
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null &&
        "$candidate" --version | grep -q 'clang-format version 14\.'; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "check-format: clang-format 14 is needed (Debian: apt-get install clang-format-14)" >&2
    exit 2
fi

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
fi

differing=0
for file in "${files[@]}"; do
    if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
        echo "$file"
        differing=$((differing + 1))
    fi
done
if [ "$differing" -gt 0 ]; then
    echo "check-format: $differing file(s) differ from .clang-format; fix each with: $formatter -i FILE" >&2
    exit 1
fi
