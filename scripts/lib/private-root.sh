#!/bin/sh
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs a command under a root folder of the caller's own, in the user and
# mount namespace that scripts/test.sh makes for users other than root:
#   scripts/lib/private-root.sh COMMAND...
# In such a namespace root's folders, / and /tmp among them, show as the
# overflow uid, as any other user's do, so the token store rightly refuses
# every settings folder below them and the sign-in tests cannot store a
# token. Here / is a fresh folder of the caller's holding the machine's
# folders as they are, and /tmp an empty one of the caller's (sticky, as a
# shared /tmp is); nothing else changes, and nothing is left behind.
set -eu
# The new root is made in a memory file system over /tmp, seen only here.
mount -t tmpfs -o mode=0700 korvanel-tmp /tmp
root=/tmp/root
mkdir -m 0755 "$root"
for entry in /* /.[!.]*; do
    case $entry in
    /tmp) continue ;;
    esac
    if [ -L "$entry" ]; then
        cp -P -- "$entry" "$root$entry"
    elif [ -d "$entry" ]; then
        mkdir -- "$root$entry"
        mount --rbind -- "$entry" "$root$entry"
    elif [ -e "$entry" ]; then
        : >"$root$entry"
        mount --bind -- "$entry" "$root$entry"
    fi
done
mkdir -m 1777 "$root/tmp"
exec chroot "$root" /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@"
