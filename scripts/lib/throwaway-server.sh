# Shared by test scripts: a velmora-server on a fresh cluster under a world-traversable temp
# folder (the cluster runs as `postgres` when we are root), on a free port.
BUILD_DIR=${BUILD_DIR:-build}

start_throwaway_server() {
  VELMORA_TEST_SERVER_BIN="$PWD/$BUILD_DIR/server/velmora-server"
  VELMORA_TEST_DATA_DIR=$(mktemp -d /tmp/velmora-test-XXXXXX)
  chmod 755 "$VELMORA_TEST_DATA_DIR"
  local port
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  VELMORA_TEST_URL="http://127.0.0.1:$port"
  # Test traffic all comes from one address, so the auth limits are raised. Payments run the
  # local test checkout, which a server only does when asked by name.
  VELMORA_AUTH_RATE_LIMIT_FACTOR=${VELMORA_AUTH_RATE_LIMIT_FACTOR:-1000} \
    "$VELMORA_TEST_SERVER_BIN" serve --data-dir "$VELMORA_TEST_DATA_DIR" --port "$port" --payments test "$@" \
    >"$VELMORA_TEST_DATA_DIR/server.log" 2>&1 &
  THROWAWAY_SERVER_PID=$!
  for _ in $(seq 1 120); do
    if curl -fs "$VELMORA_TEST_URL/_health" >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$THROWAWAY_SERVER_PID" 2>/dev/null; then break; fi
    sleep 0.5
  done
  echo "velmora-server did not start:" >&2
  cat "$VELMORA_TEST_DATA_DIR/server.log" >&2
  return 1
}

stop_throwaway_server() {
  if [ -n "${THROWAWAY_SERVER_PID:-}" ] && kill -0 "$THROWAWAY_SERVER_PID" 2>/dev/null; then
    kill -TERM "$THROWAWAY_SERVER_PID"
    wait "$THROWAWAY_SERVER_PID" || true
  fi
  if [ -n "${VELMORA_TEST_DATA_DIR:-}" ] && [ -d "$VELMORA_TEST_DATA_DIR" ]; then
    rm -rf "$VELMORA_TEST_DATA_DIR"
  fi
}
