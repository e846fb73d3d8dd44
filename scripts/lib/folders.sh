# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later

# shellcheck shell=bash
# Folders and loopback that the scripts, run as root, may trust; sourced by
# them.

# private_folder DIR
# Makes DIR (mode 0700) when missing and prints its real path. Fails, saying
# why, unless DIR is a folder, not a link, that the caller owns and nobody
# else may write to, below folders that each belong to root or the caller
# and let no one else replace what they hold (a shared one, such as /tmp,
# only with its sticky bit): then nothing in it was made by another user,
# now or later. Use the printed path from then on.
private_folder() {
    local dir=$1 path existing owner mode
    if [ -L "$dir" ] || { [ -e "$dir" ] && [ ! -d "$dir" ]; }; then
        echo "$dir is not a folder (a link is not followed): not using it" >&2
        return 1
    fi
    if [ ! -e "$dir" ]; then
        # Nothing is made where another user could redirect it.
        existing=$dir
        while [ ! -e "$existing" ]; do
            existing=$(dirname -- "$existing")
        done
        existing=$(realpath -e -- "$existing") || return 1
        trusted_above "$existing/." "$dir" || return 1
        (umask 077 && mkdir -p -- "$dir") || return 1
    fi
    path=$(realpath -e -- "$dir") || return 1
    read -r owner mode < <(stat -c '%u %a' -- "$path")
    if [ "$owner" != "$(id -u)" ] || [ $((8#$mode & 8#022)) -ne 0 ]; then
        echo "$path belongs to another user or others may write to it: not using it" >&2
        return 1
    fi
    trusted_above "$path" "$path" || return 1
    echo "$path"
}

# trusted_above PATH DIR
# True when every folder above the real path PATH belongs to root or the
# caller and lets no one else replace what it holds (sticky when others may
# write to it). DIR names the folder in the message.
trusted_above() {
    local folder=$1 owner mode me root=0
    me=$(id -u)
    # In a user namespace (scripts/test.sh makes one for users other than
    # root) root shows as the overflow uid, as does every user it does not
    # map: there an owner above can only be told apart from the caller.
    if [ "$(awk '{ print $1, $2, $3 }' /proc/self/uid_map)" != "0 0 4294967295" ]; then
        root=$(cat /proc/sys/kernel/overflowuid)
    fi
    while [ "$folder" != / ]; do
        folder=$(dirname -- "$folder")
        read -r owner mode < <(stat -c '%u %a' -- "$folder")
        mode=$((8#$mode))
        if { [ "$owner" != "$root" ] && [ "$owner" != "$me" ]; } ||
            { [ $((mode & 8#022)) -ne 0 ] && [ $((mode & 8#1000)) -eq 0 ]; }; then
            echo "another user may replace what $folder holds: not using $2" >&2
            return 1
        fi
    done
}

# loopback_is_private
# True in a network namespace of its own, where loopback is the only
# interface: what listens there is out of reach of the machine's other
# programs (entering the namespace takes root, or its own user).
loopback_is_private() {
    [ "$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/self/net/dev)" = lo ]
}
