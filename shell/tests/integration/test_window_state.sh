#!/usr/bin/env bash
# A first start opens a centred 1240x820 window; the geometry the user gives it survives a
# restart through .window-state.json.
set -euo pipefail
. "$(dirname "$0")/../../../scripts/lib/headless-env.sh"
headless_reexec "$@"
binary=$1
close_window=$3
work=$(mktemp -d)
trap 'remove_dir "$work"' EXIT
headless_user_dirs "$work"
state="$XDG_CONFIG_HOME/com.velmora.desktop/.window-state.json"

geometry_of() { xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '; }

"$binary" >"$work/first.log" 2>&1 &
pid=$!
# The shell's own output says why when no window comes.
window=$(wait_for_visible_window 60) || fail "no window on first start (running: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no)); its output: $(cat "$work/first.log")"
# Xvfb is 1600x1000: centred means ((1600-1240)/2, (1000-820)/2).
[ "$(geometry_of "$window")" = "X=180 Y=90 WIDTH=1240 HEIGHT=820 " ] || fail "first start: $(geometry_of "$window")"
[ ! -e "$state" ] || fail "state file exists before the first exit"

xdotool windowsize "$window" 900 640
xdotool windowmove "$window" 70 50
sleep 1
[ "$(geometry_of "$window")" = "X=70 Y=50 WIDTH=900 HEIGHT=640 " ] || fail "after moving: $(geometry_of "$window")"
"$close_window" "$window"
status=0
wait_for_exit "$pid" 30 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after closing the window"

[ -f "$state" ] || fail "no window-state file after exit"
for expected in '"width": 900' '"height": 640' '"x": 70' '"y": 50' '"prev_x": 180' '"prev_y": 90'; do
    grep -qF "$expected" "$state" || fail "state file lacks $expected: $(cat "$state")"
done

"$binary" >"$work/second.log" 2>&1 &
pid=$!
window=$(wait_for_visible_window 60) || fail "no window on second start (running: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no)); its output: $(cat "$work/second.log")"
sleep 0.5
[ "$(geometry_of "$window")" = "X=70 Y=50 WIDTH=900 HEIGHT=640 " ] || fail "restored: $(geometry_of "$window")"
kill -TERM "$pid"
status=0
wait_for_exit "$pid" 30 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "window state: ok"
