#!/usr/bin/env bash
# A second launch hands its arguments to the running instance, brings its window forward and
# exits 0; there is never a second window.
set -euo pipefail
. "$(dirname "$0")/../../../scripts/lib/headless-env.sh"
headless_reexec "$@"
binary=$(realpath "$1")
close_window=$3
work=$(mktemp -d)
trap 'remove_dir "$work"' EXIT
headless_user_dirs "$work"

"$binary" >"$work/first.log" 2>&1 &
first=$!
window=$(wait_for_visible_window 60) || fail "no window from the first instance"

# Take the window off the screen behind GTK's back; the forwarded call must bring it back.
xdotool windowunmap "$window"
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^Velmora$' || true)" ] || fail "window still visible after unmapping"

status=0
(cd / && "$binary" --ignored-argument >"$work/second.log" 2>&1) & second=$!
wait_for_exit "$second" 60 || status=$?
[ "$status" -eq 0 ] || fail "second launch exited with $status: $(cat "$work/second.log")"
wait_for_visible_window 10 >/dev/null || fail "the running instance did not bring its window forward"
count=$(xdotool search --name '^Velmora$' | wc -l)
[ "$count" -eq 1 ] || fail "$count windows named Velmora"
kill -0 "$first" || fail "the first instance is gone"

# Without the first instance, a new launch becomes the first instance itself.
"$close_window" "$window"
status=0
wait_for_exit "$first" 30 || status=$?
[ "$status" -eq 0 ] || fail "first instance exited with $status"
"$binary" >"$work/third.log" 2>&1 &
third=$!
wait_for_visible_window 60 >/dev/null || fail "no window after the first instance left"
kill -TERM "$third"
wait_for_exit "$third" 30 || fail "third instance did not exit cleanly"
echo "single instance: ok"
