#!/usr/bin/env bash
# A page that never finishes loading still gets the window shown, by the fallback three seconds
# after setup.
set -euo pipefail
. "$(dirname "$0")/../../../scripts/lib/headless-env.sh"
headless_reexec "$@"
binary=$1
work=$(mktemp -d)
headless_user_dirs "$work"

# A server that accepts connections and never answers.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$work/port" &
server=$!
trap 'kill $server 2>/dev/null || true; remove_dir "$work"' EXIT
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

started=$(date +%s%N)
"$binary" "--start-url=http://127.0.0.1:$port/" >"$work/out.log" 2>&1 &
pid=$!
wait_for_visible_window 30 >/dev/null || fail "the window was never shown"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
# Setup runs after the process starts, so the fallback cannot show the window any earlier.
[ "$elapsed_ms" -ge 3000 ] || fail "shown after ${elapsed_ms} ms, before the fallback could have fired"
kill -TERM "$pid"
wait_for_exit "$pid" 30 || fail "did not exit cleanly"

# A termination request before the window was ever shown still ends the run at once, cleanly.
"$binary" "--start-url=http://127.0.0.1:$port/" >"$work/early.log" 2>&1 &
pid=$!
# The web process starts once the window exists, just before the signal handlers are installed.
for _ in $(seq 1 100); do pgrep -P "$pid" >/dev/null && break; sleep 0.1; done
sleep 0.5
kill -TERM "$pid"
wait_for_exit "$pid" 2 || fail "a hidden window ignored the termination request"
echo "fallback show: ok"
