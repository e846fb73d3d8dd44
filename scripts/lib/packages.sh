# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later

# shellcheck shell=bash
# Debian packages for the build, test and fuzzing scripts; sourced by them.

# missing_packages package...
# Prints, one a line, those of the packages that are not installed (one
# removed with its configuration kept counts as missing).
missing_packages() {
    local package
    for package in "$@"; do
        [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
            echo "$package"
    done
}

# install_missing_packages [--no-install-recommends] package...
# Installs, in one apt-get run, those of the packages that are not installed.
# Waits up to 15 minutes for another apt or dpkg run to end. Fails when
# apt-get does.
install_missing_packages() {
    local options=() missing
    if [ "${1:-}" = --no-install-recommends ]; then
        options+=("$1")
        shift
    fi
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -q &&
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
            "${options[@]}" "${missing[@]}"
}
