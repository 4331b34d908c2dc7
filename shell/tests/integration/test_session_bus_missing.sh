#!/usr/bin/env bash
# Without a usable session bus the program still starts, without the single-instance guard, and
# logs why. An unset address is not tested: GLib may then start a bus of its own.
set -euo pipefail
. "$(dirname "$0")/../../../scripts/lib/headless-env.sh"
headless_reexec "$@"
binary=$1
work=$(mktemp -d)
trap 'remove_dir "$work"' EXIT

check() {
    local address=$1 warning=$2
    headless_user_dirs "$(mktemp -d -p "$work")"
    DBUS_SESSION_BUS_ADDRESS=$address "$binary" >"$work/out.log" 2>&1 &
    local pid=$!
    wait_for_visible_window 60 >/dev/null || fail "[$address] no window: $(cat "$work/out.log")"
    kill -TERM "$pid"
    wait_for_exit "$pid" 30 || fail "[$address] did not exit cleanly"
    local line="\\[velmora_desktop_lib\\]\\[WARN\\] single-instance: $warning, launching normally: ."
    grep -Eq "^\\[[0-9]{4}-[0-9]{2}-[0-9]{2}\\]\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]$line" "$work/out.log" ||
        fail "[$address] no warning on standard output: $(cat "$work/out.log")"
    grep -Eq "$line" "$XDG_DATA_HOME/com.velmora.desktop/logs/Velmora.log" || fail "[$address] no warning in the log file"
}

check "unix:path=/nonexistent" "D-Bus session bus unavailable"
check "not-a-bus-address" "invalid D-Bus session address"
echo "missing session bus: ok"
