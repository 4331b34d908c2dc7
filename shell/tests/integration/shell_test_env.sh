# Shared by the shell's integration tests: a throwaway home, the headless WebKit environment and
# helpers to start the shell and wait for files. Each test sources it first, with its own
# arguments (the binary as $1), and is re-run under Xvfb and a session bus of its own.
set -euo pipefail

VELMORA_BIN=$(readlink -f "$1")
TEST_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_ROOT=$(cd "$TEST_DIR/../../.." && pwd)
HEADLESS_ENV="$REPO_ROOT/scripts/lib/headless-env.sh"
. "$HEADLESS_ENV"

# The test runs again inside its own X server and session bus before it creates anything.
headless_reexec "$@"

WORK=$(mktemp -d "/tmp/velmora-$(basename "$0" .sh).XXXXXX")
# WebKit's helper processes may still write their caches for a moment after the shell ends, so
# the folder is removed with a few tries; leftovers never fail a test.
remove_work() {
  for _ in 1 2 3 4 5; do
    rm -rf "$WORK" 2>/dev/null && return 0
    sleep 1
  done
  return 0
}
trap remove_work EXIT
if declare -F headless_user_dirs >/dev/null; then
  headless_user_dirs "$WORK"
else
  export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
  export XDG_CACHE_HOME="$WORK/cache"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
fi
LOG_FILE="$XDG_DATA_HOME/com.velmora.desktop/logs/Velmora.log"

# wait_for FILE [SECONDS]: waits until FILE exists and is not empty.
wait_for() {
  local file=$1 limit=$(( ${2:-30} * 10 ))
  for _ in $(seq "$limit"); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for $file" >&2
  return 1
}

# stop_process PID: asks a process started by this test to end and waits for it; one that is
# still there after 10 seconds (a shell whose window was never shown ignores the request) is
# killed.
stop_process() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
