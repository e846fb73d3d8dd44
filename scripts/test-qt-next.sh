#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the plug-ins against the Qt of Debian's development suite and runs the
# whole test suite there, in a chroot kept in a cache folder outside the source
# tree (made on the first run, reused after). A deprecated call fails the build.
# Needs root.
#   scripts/test-qt-next.sh
#
#   KORVANEL_QT_NEXT_CACHE   cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/korvanel/qt-next);
#                            made by the script, or refused unless it belongs to root and
#                            nobody else may write to it or to a folder above it
#   KORVANEL_QT_NEXT_MIRROR  Debian archive URL (default: the one this machine's apt sources name)
#
# Exit status: 0 when everything built and passed; 77 when the chroot cannot be
# made (no root, the registry refuses, a package is missing): the leg is then
# skipped; any other status is a build or test failure.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
tree=$PWD
. scripts/lib/packages.sh
. scripts/lib/folders.sh

suite=sid
# tzdata: the tests read times in named zones.
packages=(g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-networkauth-dev libgl-dev tzdata)
# The suite's Release file is served frozen and reads as expired.
apt_options=(-o Acquire::Check-Valid-Until=false -o APT::Get::Assume-Yes=true)
skip_status=77
skipping=false
mounts=()

skip() {
    skipping=true
    {
        echo
        echo "################################################################"
        echo "# Qt development-suite leg SKIPPED: the chroot cannot be made."
        echo "# $*"
        echo "################################################################"
        echo
    } >&2
    exit "$skip_status"
}

fail() {
    echo "test-qt-next: $*" >&2
    exit 1
}

unmount_all() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount --lazy "${mounts[i]}" || true
    done
    mounts=()
}

on_exit() {
    local status=$?
    unmount_all
    # Only skip() may report a skip; any other failure is a failure.
    if [ "$status" -eq "$skip_status" ] && ! $skipping; then
        status=1
    fi
    exit "$status"
}

seconds_since() {
    echo "$((SECONDS - $1)) s"
}

# The Debian archive of this machine's own apt sources: the first one serving
# a release suite (not -security, -updates, ...).
debian_mirror() {
    if [ -n "${KORVANEL_QT_NEXT_MIRROR:-}" ]; then
        echo "$KORVANEL_QT_NEXT_MIRROR"
        return
    fi
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
        {
            types = uris = suites = enabled = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:/) types = $i
                else if ($i ~ /^URIs:/) uris = $i
                else if ($i ~ /^Suites:/) suites = $i
                else if ($i ~ /^Enabled:/) enabled = $i
            }
            if (types !~ /[ \t]deb([ \t]|$)/ || enabled ~ /[ \t]no/) next
            n = split(suites, s, /[ \t]+/)
            for (j = 2; j <= n; j++)
                if (s[j] != "" && s[j] !~ /[-\/]/) { split(uris, u, /[ \t]+/); print u[2]; exit }
        }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
            if ($(i + 1) !~ /[-\/]/) { print $i; exit }
        }' "$f"
    done
}

# Mount points at or below the chroot, as this process sees them.
mounts_under() {
    awk -v root="$1" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo
}

install_host_tools() {
    install_missing_packages debootstrap iproute2 ||
        skip "cannot install $(missing_packages debootstrap iproute2 | paste -sd ' ') on this machine"
}

mount_system() {
    mount -t proc proc "$root/proc" || skip "cannot mount /proc in $root"
    mounts+=("$root/proc")
    mount --bind /dev "$root/dev" || skip "cannot bind /dev in $root"
    mounts+=("$root/dev")
    local d
    for d in pts shm; do
        mountpoint -q "/dev/$d" || continue
        mount --bind "/dev/$d" "$root/dev/$d" || skip "cannot bind /dev/$d in $root"
        mounts+=("$root/dev/$d")
    done
}

# A half-made chroot is made again from nothing; never remove it while anything
# is mounted beneath it (a bound /dev would be emptied with it).
make_chroot() {
    local mirror live started=$SECONDS
    mirror=$(debian_mirror | head -n 1)
    [ -n "$mirror" ] || skip "no Debian archive in this machine's apt sources (set KORVANEL_QT_NEXT_MIRROR)"
    rm -f "$stamp"
    if [ -e "$root" ]; then
        live=$(mounts_under "$root")
        [ -z "$live" ] || skip "file systems are still mounted in the old chroot, unmount them first:" $live
        rm -rf --one-file-system "$root"
    fi
    echo "Making a $suite chroot in $root from $mirror"
    mkdir -p "$root"
    debootstrap --variant=minbase --include=ca-certificates "$suite" "$root" "$mirror" ||
        skip "debootstrap of $suite from $mirror failed"
    cp -L /etc/resolv.conf /etc/hosts "$root/etc/" || skip "cannot copy the name service files into $root"
    echo "chroot made in $(seconds_since "$started")"

    started=$SECONDS
    mount_system
    chroot "$root" apt-get "${apt_options[@]}" update || skip "apt-get update failed in $root"
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" \
        install --no-install-recommends "${packages[@]}" ||
        skip "cannot install ${packages[*]} in $root"
    chroot "$root" apt-get clean || skip "apt-get clean failed in $root"
    unmount_all
    echo "$recipe" >"$stamp"
    echo "packages installed in $(seconds_since "$started")"
}

# Runs a command in the chroot with a clean environment and a network
# namespace of its own, where only loopback exists.
in_chroot() {
    unshare --net -- sh -ec 'ip link set lo up; root=$1; shift; exec chroot "$root" "$@"' sh "$root" \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen CI="${CI:-}" "$@"
}

# The same, with this machine's OpenStack Swift running beside it on that
# loopback for the hubiC plug-in's real-server test: the server is the peer,
# not what is built, so Debian 12's serves both Qt legs. Its credentials go
# where the chroot's build looks for them.
in_chroot_with_objectstore() {
    unshare --net -- sh -ec '
        ip link set lo up
        store=$1; root=$2; shift 2
        exec tests/hubic/objectstore.sh run "$store" -- chroot "$root" "$@"' \
        sh "$root/korvanel/build/objectstore" "$root" \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen CI="${CI:-}" KORVANEL_REQUIRE_OBJECTSTORE=1 "$@"
}

[ "$(id -u)" -eq 0 ] || skip "it needs root (debootstrap, chroot, mount)"

# Everything below runs in a mount namespace of its own: whatever happens, no
# mount made here outlives this script.
if [ -z "${KORVANEL_QT_NEXT_IN_NAMESPACE:-}" ]; then
    unshare --mount --propagation private true || skip "cannot make a private mount namespace"
    unshare --net true || skip "cannot make a private network namespace"
    KORVANEL_QT_NEXT_IN_NAMESPACE=1 exec unshare --mount --propagation private -- "$self" "$@"
fi
trap on_exit EXIT

# Root runs what the cache holds, in the chroot: only root may have made it.
cache=${KORVANEL_QT_NEXT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvanel/qt-next}
cache=$(private_folder "$cache") || fail "cannot use that cache folder"
case "$cache/" in
"$tree"/*) fail "the cache folder $cache must lie outside the source tree" ;;
esac
root=$cache/root
stamp=$cache/ready
recipe="$suite ${packages[*]}"

[ ! -L "$cache/lock" ] || fail "$cache/lock is a link: not following it"
exec 9>>"$cache/lock"
if ! flock --nonblock 9; then
    echo "Waiting for another run that uses $cache"
    flock 9
fi

install_host_tools
# The real object store's packages need the network: installed before the
# tests' own loopback-only namespace.
tests/hubic/objectstore.sh install || fail "cannot install the object store for the hubiC real-server test"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    echo "Reusing the $suite chroot in $root"
else
    make_chroot
fi

mount_system
echo "Qt $(chroot "$root" dpkg-query -W -f '${Version}' qt6-base-dev)," \
     "$(chroot "$root" g++ --version | head -n 1)"

work=$root/korvanel
rm -rf --one-file-system "$work"
mkdir -p "$work/src"
tar -C "$tree" --anchored --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/src" -xf -

jobs=$(nproc)
started=$SECONDS
in_chroot cmake -S /korvanel/src -B /korvanel/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-Werror=deprecated-declarations 2>&1 | tee "$cache/build.log" ||
    fail "configuring against the $suite Qt failed"
built=true
in_chroot cmake --build /korvanel/build -j "$jobs" -- -k 0 2>&1 | tee -a "$cache/build.log" || built=false
echo "built in $(seconds_since "$started")"
if grep -qE '(warning|error):' "$cache/build.log"; then
    echo "Compiler diagnostics:"
    grep -E '(warning|error):' "$cache/build.log" | sort -u
fi
$built || fail "the build against the $suite Qt failed (log: $cache/build.log)"

started=$SECONDS
passed=true
in_chroot_with_objectstore ctest --test-dir /korvanel/build --output-on-failure -j "$jobs" || passed=false
echo "tests ran in $(seconds_since "$started")"
$passed || fail "tests failed against the $suite Qt"
