# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later

# shellcheck shell=bash
# The build of scripts/build.sh, also run by scripts/test.sh; sourced by them.
. scripts/lib/packages.sh

# build_plugins [--sanitize] [build dir]
# Installs what the build needs (Debian 12 packages), then configures, builds
# and stages the plug-ins in <build dir>/plugins (default build, or build-asan
# with --sanitize: AddressSanitizer and UndefinedBehaviorSanitizer, a Debug
# build). Leaves the folder it used in build_dir.
build_plugins() {
    local sanitize=OFF buildtype=RelWithDebInfo
    if [ "${1:-}" = --sanitize ]; then
        sanitize=ON
        buildtype=Debug
        shift
    fi
    case ${1:-} in
    -*)
        echo "unknown option $1; usage: $0 [--sanitize] [build dir]" >&2
        return 2
        ;;
    esac
    if [ $# -gt 1 ]; then
        echo "usage: $0 [--sanitize] [build dir]" >&2
        return 2
    fi
    build_dir=${1:-$([ "$sanitize" = ON ] && echo build-asan || echo build)}

    install_missing_packages build-essential cmake ninja-build qt6-base-dev qt6-networkauth-dev libgl-dev
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$buildtype" -DKORVANEL_SANITIZE="$sanitize"
    cmake --build "$build_dir" -j "$(nproc)"
}
