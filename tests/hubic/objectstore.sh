#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A one-node OpenStack Swift (Debian's packages) with tempauth on 127.0.0.1,
# for the hubiC plug-in's real-server test.
#   tests/hubic/objectstore.sh install       installs the packages when missing
#   tests/hubic/objectstore.sh run DIR -- COMMAND...
#       starts the servers as up does, runs the command, then stops exactly
#       the servers it started and removes what it made, whatever the
#       command's outcome; ends with the command's status
#   tests/hubic/objectstore.sh up [DIR]      installs when missing, starts the
#       servers, creates the container "default", writes DIR/credentials and
#       prints the storage URL and token
#   tests/hubic/objectstore.sh down [DIR]    stops what up started in DIR and
#       removes what it made
# The servers trust whoever reaches them, so they start only where loopback
# is private (a network namespace of its own, as unshare -n makes). DIR
# (default: build/objectstore) holds the rings, devices, configuration, logs
# and process ids; up makes it, or takes it only when it belongs to the
# caller and nobody else may write to it. The one file outside it is
# /etc/swift/swift.conf, which the servers read whatever their configuration
# says: up writes it when absent, and down removes it only then, unless it
# changed since.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/packages.sh
. scripts/lib/folders.sh

# Ports of no other test: proxy, object, container, account, memcached.
proxy_port=16280
object_port=16281
container_port=16282
account_port=16283
memcached_port=16284
ports=("$proxy_port" "$object_port" "$container_port" "$account_port" "$memcached_port")

account="test"
user=tester
swift_conf=/etc/swift/swift.conf
marker=objectstore-run
packages=(swift-proxy swift-object swift-container swift-account python3-swift memcached tzdata)
# Another python3 earlier on PATH may lack the swift module.
python=/usr/bin/python3

say() { echo "objectstore: $*" >&2; }

install_packages() {
    [ -n "$(missing_packages "${packages[@]}")" ] || return 0
    # The packages' maintainer scripts would start the services.
    local policy=/usr/sbin/policy-rc.d made_policy=no status=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        made_policy=yes
    fi
    install_missing_packages --no-install-recommends "${packages[@]}" || status=$?
    [ "$made_policy" = yes ] && rm -f "$policy"
    return "$status"
}

port_taken() {
    "$python" - "$1" <<'EOF'
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(0)
sys.exit(1)
EOF
}

# Start time of a running process in clock ticks since boot: with the id,
# it names that process, not a later one that reuses the id. Fails for a
# process that has ended, also one that is not yet reaped.
start_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    [ "$1" != Z ] && [ "$1" != X ] || return 1
    echo "${20}"
}

# Those of the "name pid start-time" lines read whose process still runs,
# as the caller.
still_running() {
    local name pid started
    while read -r name pid started; do
        [ -n "$pid" ] || continue
        if [ "$(start_time "$pid" || true)" = "$started" ] &&
            [ "$(stat -c %u "/proc/$pid" 2>/dev/null || true)" = "$(id -u)" ]; then
            echo "$name $pid $started"
        fi
    done
}

# The processes recorded in DIR that still run.
running() {
    [ -e "$dir/processes" ] || return 0
    still_running <"$dir/processes"
}

# The processes this run of the script started, as "name pid start-time".
started=()

# Runs a program in the background, output in DIR/NAME.log, and records it.
start() {
    local name=$1
    shift
    "$@" </dev/null >"$dir/$name.log" 2>&1 &
    local pid=$!
    started+=("$name $pid $(start_time "$pid" || echo gone)")
    echo "${started[-1]}" >>"$dir/processes"
}

# A server's configuration: everything but the proxy's own sections.
write_conf() {
    local kind=$1 port=$2 pipeline=$3
    cat >"$dir/$kind-server.conf" <<EOF
[DEFAULT]
devices = $dir/devices
mount_check = false
disable_fallocate = true
bind_ip = 127.0.0.1
bind_port = $port
workers = 0
user = $(id -un)
swift_dir = $dir

[pipeline:main]
pipeline = $pipeline

[app:$kind-server]
use = egg:swift#$kind
EOF
}

write_proxy_conf() {
    local key=$1
    write_conf proxy "$proxy_port" "catch_errors cache tempauth slo dlo proxy-server"
    # Goes on in the section [app:proxy-server].
    cat >>"$dir/proxy-server.conf" <<EOF
allow_account_management = true
account_autocreate = true

[filter:tempauth]
use = egg:swift#tempauth
user_${account}_${user} = $key .admin

[filter:cache]
use = egg:swift#memcache
memcache_servers = 127.0.0.1:$memcached_port

[filter:catch_errors]
use = egg:swift#catch_errors

[filter:slo]
use = egg:swift#slo

[filter:dlo]
use = egg:swift#dlo
EOF
}

# What up wrote outside DIR, noted in DIR: the file's checksum, and whether
# it made the file's folder.
made_conf=made-swift-conf
made_conf_folder=made-swift-conf-folder

write_swift_conf() {
    [ -e "$swift_conf" ] && return 0
    if [ ! -d "$(dirname "$swift_conf")" ]; then
        mkdir "$(dirname "$swift_conf")"
        : >"$dir/$made_conf_folder"
    fi
    cat >"$swift_conf" <<EOF
[swift-hash]
swift_hash_path_suffix = $(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
swift_hash_path_prefix = $(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')

[storage-policy:0]
name = Policy-0
default = yes
EOF
    sha256sum <"$swift_conf" >"$dir/$made_conf"
}

remove_swift_conf() {
    if [ -e "$dir/$made_conf" ]; then
        if [ "$(sha256sum <"$swift_conf" 2>/dev/null || true)" = "$(cat "$dir/$made_conf")" ]; then
            rm -f "$swift_conf"
        else
            say "left $swift_conf: it changed since it was written"
        fi
    fi
    if [ -e "$dir/$made_conf_folder" ]; then
        rmdir "$(dirname "$swift_conf")" 2>/dev/null ||
            say "left $(dirname "$swift_conf"): it is not empty"
    fi
}

# One device in a folder, one replica, for each ring.
build_ring() {
    local kind=$1 port=$2
    (
        cd "$dir"
        "$python" /usr/bin/swift-ring-builder "$kind.builder" create 10 1 1 >/dev/null
        "$python" /usr/bin/swift-ring-builder "$kind.builder" add "r1z1-127.0.0.1:$port/d1" 1 >/dev/null
        # 1 is a warning, 2 a failure.
        "$python" /usr/bin/swift-ring-builder "$kind.builder" rebalance >/dev/null || [ $? -eq 1 ]
    )
}

# Ready once every server runs and its port answers, tempauth hands out a
# token, the container exists and an object can be written, read and
# deleted: the servers answer 503 for a while after they listen. Prints the
# storage URL and the token.
wait_until_ready() {
    "$python" - "$proxy_port" "$account:$user" "$1" "${ports[*]}" "$(running | cut -d' ' -f1,2 | tr '\n' ' ')" <<'EOF'
import os, socket, sys, time, urllib.error, urllib.request

proxy, user, key = sys.argv[1], sys.argv[2], sys.argv[3]
ports = sys.argv[4].split()
names_and_pids = sys.argv[5].split()
processes = dict(zip(names_and_pids[1::2], names_and_pids[0::2]))
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

def call(method, url, headers, data=None):
    request = urllib.request.Request(url, data=data, method=method, headers=headers)
    with opener.open(request, timeout=10) as reply:
        return reply.headers, reply.read()

deadline = time.monotonic() + 60
last = "no answer"
while time.monotonic() < deadline:
    for pid, name in processes.items():
        if not os.path.exists("/proc/" + pid):
            sys.exit("%s exited at start" % name)
    try:
        for port in ports:
            socket.create_connection(("127.0.0.1", int(port)), timeout=2).close()
        headers, _ = call("GET", "http://127.0.0.1:%s/auth/v1.0" % proxy,
                          {"X-Auth-User": user, "X-Auth-Key": key})
        storage, token = headers.get("X-Storage-Url"), headers.get("X-Auth-Token")
        if not storage or not token:
            raise RuntimeError("no storage URL or token from tempauth")
        auth = {"X-Auth-Token": token}
        call("PUT", storage + "/default", auth)
        probe = storage + "/default/objectstore-probe"
        call("PUT", probe, auth, b"probe")
        _, body = call("GET", probe, auth)
        if body != b"probe":
            raise RuntimeError("probe read back as %r" % body)
        call("DELETE", probe, auth)
        print(storage)
        print(token)
        sys.exit(0)
    except (OSError, urllib.error.URLError, RuntimeError) as error:
        last = str(error)
        time.sleep(0.25)
sys.exit("not ready after 60 s: " + last)
EOF
}

up() {
    if ! loopback_is_private; then
        say "loopback is shared with this machine's other programs, which could reach the" \
            "servers: not starting (run in a network namespace of its own, e.g. with unshare -n)"
        return 1
    fi
    if [ -e "$dir" ] || [ -L "$dir" ]; then
        dir=$(private_folder "$dir") || { say "not starting"; return 1; }
        if [ ! -e "$dir/$marker" ] && [ -n "$(ls -A "$dir")" ]; then
            say "$dir is not a folder of this script: not starting"
            return 1
        fi
        if [ -n "$(running)" ]; then
            say "already running in $dir: stop it first ($0 down $dir)"
            return 1
        fi
        # What a run that was never stopped left behind.
        down
    fi
    install_packages
    local port
    for port in "${ports[@]}"; do
        if port_taken "$port"; then
            say "port $port of 127.0.0.1 is taken: not starting"
            return 1
        fi
    done

    dir=$(private_folder "$dir") || { say "not starting"; return 1; }
    : >"$dir/$marker"
    : >"$dir/processes"
    trap 'say "could not start"; tail -n 20 "$dir"/*.log >&2 || true; down' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    local key
    key=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    mkdir -p "$dir/devices/d1"
    write_swift_conf
    build_ring account "$account_port"
    build_ring container "$container_port"
    build_ring object "$object_port"
    write_conf account "$account_port" account-server
    write_conf container "$container_port" container-server
    write_conf object "$object_port" object-server
    write_proxy_conf "$key"

    start memcached /usr/bin/memcached -l 127.0.0.1 -p "$memcached_port" -U 0 -m 16 -u "$(id -un)"
    local kind
    for kind in account container object proxy; do
        start "$kind" "$python" "/usr/bin/swift-$kind-server" "$dir/$kind-server.conf" -v
    done

    local credentials
    credentials=$(wait_until_ready "$key")
    {
        echo "OS_STORAGE_URL=$(sed -n 1p <<<"$credentials")"
        echo "OS_AUTH_TOKEN=$(sed -n 2p <<<"$credentials")"
    } >"$dir/credentials"
    trap - EXIT INT TERM
    cat "$dir/credentials"
}

# Stops the processes of the "name pid start-time" lines given.
stop() {
    local stopping=$1 name pid started waited=0
    while read -r name pid started; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
        fi
    done <<<"$stopping"
    while read -r name pid started; do
        [ -n "$pid" ] || continue
        while [ "$(start_time "$pid" || true)" = "$started" ] && [ $waited -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if [ "$(start_time "$pid" || true)" = "$started" ]; then
            say "$name ($pid) did not stop: killing it"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done <<<"$stopping"
}

down() {
    [ -e "$dir" ] || [ -L "$dir" ] || return 0
    dir=$(private_folder "$dir") || { say "not stopping anything"; return 1; }
    [ -e "$dir/$marker" ] || return 0
    stop "$(running)"
    remove_swift_conf
    rm -rf "$dir"
}

# Stops the servers that this run started, then removes what up made.
stop_started() {
    stop "$(printf '%s\n' "${started[@]}" | still_running)"
    remove_swift_conf
    rm -rf "$dir"
}

run() {
    up >/dev/null
    trap stop_started EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    "$@"
}

usage() {
    echo "usage: $0 install | run DIR -- COMMAND... | up [DIR] | down [DIR]" >&2
    exit 2
}

verb=${1:-}
dir=${2:-build/objectstore}
case $verb in
    install) install_packages ;;
    up) up ;;
    down) down ;;
    run)
        if [ $# -lt 4 ] || [ "$3" != -- ]; then
            usage
        fi
        shift 3
        run "$@"
        ;;
    *) usage ;;
esac
