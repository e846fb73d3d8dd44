#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages), then configures, builds
# and stages the plug-ins in <build dir>/plugins.
#   scripts/build.sh [--sanitize] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=ON
    shift
fi
builddir=${1:-$([ "$sanitize" = ON ] && echo build-asan || echo build)}

packages=(build-essential cmake ninja-build qt6-base-dev qt6-networkauth-dev qt6-tools-dev
          qt6-tools-dev-tools qt6-l10n-tools libgl-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
fi

buildtype=RelWithDebInfo
[ "$sanitize" = ON ] && buildtype=Debug
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE="$buildtype" -DKORVANEL_SANITIZE="$sanitize"
cmake --build "$builddir" -j "$(nproc)"
