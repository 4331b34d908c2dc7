#!/usr/bin/env bash
# A start-up that cannot complete ends with "error while running Velmora" and the cause on
# standard error, and a non-zero status.
set -euo pipefail
. "$(dirname "$0")/../../../scripts/lib/headless-env.sh"
headless_reexec "$@"
binary=$1
work=$(mktemp -d)
trap 'remove_dir "$work"' EXIT

expect_failure() {
    local name=$1 cause=$2
    shift 2
    local status=0
    "$@" "$binary" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -ne 0 ] || fail "[$name] exited with 0"
    grep -q "^error while running Velmora: .*$cause" "$work/err" || fail "[$name] stderr: $(cat "$work/err")"
}

headless_user_dirs "$work/no-display"
expect_failure "no display" "display" env -u DISPLAY

# The log directory cannot be created when a file stands where it should be.
headless_user_dirs "$work/no-log"
mkdir -p "$XDG_DATA_HOME/com.velmora.desktop"
touch "$XDG_DATA_HOME/com.velmora.desktop/logs"
expect_failure "log directory" "log" env
echo "start-up failure: ok"
