#!/usr/bin/env bash
# The update check and installation in the real shell, in AppImage mode on a temporary file,
# against an HTTPS server this test starts (its CA trusted through the test-only CA setting) with
# releases signed by minisign: no update (204, same version), no matching target, "Later", a bad
# signature, and a good one that replaces the file and restarts into it as the only instance.
. "$(dirname "$0")/shell_test_env.sh"

# A certificate authority and a server certificate for 127.0.0.1.
cd "$WORK"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmora test CA" \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null

# The release key, and another key whose signatures must be refused.
minisign -G -W -p release.pub -s release.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null

mkdir -p site
cat > site/payload.AppImage <<'PAYLOAD'
#!/bin/sh
# The "new version": note the restart, then run the shell again without the test endpoint.
echo "$$" >> "$VELMORA_TEST_RESTART_MARKER"
unset VELMORA_TEST_UPDATE_ENDPOINT
exec "$VELMORA_TEST_REAL_BINARY"
PAYLOAD
minisign -S -s release.key -m site/payload.AppImage -x good.minisig >/dev/null
minisign -S -s other.key -m site/payload.AppImage -x bad.minisig >/dev/null
GOOD_SIGNATURE=$(base64 -w0 good.minisig)
BAD_SIGNATURE=$(base64 -w0 bad.minisig)

echo 204 > site/none.json.status
/usr/bin/python3 "$TEST_DIR/update_server.py" site server.pem server.key port requests.log &
SERVER=$!
wait_for port 10
BASE="https://127.0.0.1:$(cat port)"

release() {  # release FILE VERSION PLATFORM-KEY SIGNATURE
  cat > "site/$1" <<JSON
{"version": "$2", "notes": "Test release", "pub_date": "2026-12-15T09:00:00Z",
 "platforms": {"$3": {"url": "$BASE/payload.AppImage", "signature": "$4"}}}
JSON
}
release same.json 0.1.11 linux-x86_64 "$GOOD_SIGNATURE"
release windows.json 0.2.0 windows-x86_64 "$GOOD_SIGNATURE"
release bad.json 0.2.0 linux-x86_64-appimage "$BAD_SIGNATURE"
release good.json 0.2.0 linux-x86_64 "$GOOD_SIGNATURE"

printf '#!/bin/sh\necho old version\n' > Velmora.AppImage
chmod 755 Velmora.AppImage
ORIGINAL=$(sha256sum < Velmora.AppImage)

export VELMORA_TEST_UPDATE_CA_FILE="$WORK/ca.pem"
export VELMORA_TEST_UPDATE_PUBLIC_KEY=$(base64 -w0 release.pub)
export VELMORA_TEST_BUNDLE_TYPE=appimage
export APPIMAGE="$WORK/Velmora.AppImage"
export VELMORA_TEST_REAL_BINARY="$VELMORA_BIN"
export VELMORA_TEST_RESTART_MARKER="$WORK/restarted"
WINDOW_STATE="$XDG_CONFIG_HOME/com.velmora.desktop/.window-state.json"

# start_shell MANIFEST ANSWER: starts the shell against one manifest; sets SHELL_PID.
start_shell() {
  : > requests.log
  rm -f "$LOG_FILE" "$WINDOW_STATE"
  VELMORA_TEST_UPDATE_ENDPOINT="$BASE/$1" VELMORA_TEST_UPDATE_ANSWER="$2" "$VELMORA_BIN" \
    >"shell-$1.out" 2>&1 &
  SHELL_PID=$!
}

log_has() { [ -f "$LOG_FILE" ] && grep -qF -- "$1" "$LOG_FILE"; }

wait_for_log() {
  for _ in $(seq 300); do
    log_has "$1" && return 0
    sleep 0.1
  done
  cat "$LOG_FILE" >&2 2>/dev/null || true
  fail "no log line: $1"
}

expect_untouched() {
  [ "$(sha256sum < Velmora.AppImage)" = "$ORIGINAL" ] || fail "$1: the AppImage was changed"
  [ ! -e "$VELMORA_TEST_RESTART_MARKER" ] || fail "$1: the shell restarted"
}

# No update: the manifest is fetched as JSON, then nothing else happens and nothing is logged.
for manifest in none.json same.json; do
  start_shell "$manifest" "update now"
  wait_for requests.log 30
  sleep 2
  grep -qx "/$manifest application/json" requests.log || fail "$manifest: request was $(cat requests.log)"
  [ "$(wc -l < requests.log)" -eq 1 ] || fail "$manifest: more than the manifest was fetched"
  ! log_has "update" || fail "$manifest: unexpected log line $(cat "$LOG_FILE")"
  kill -0 "$SHELL_PID" || fail "$manifest: the shell is gone"
  stop_process "$SHELL_PID"
  expect_untouched "$manifest"
done

# A newer release without an entry for this target.
start_shell windows.json "update now"
wait_for_log '[velmora_desktop_lib][WARN] update check failed: None of the fallback platforms `["linux-x86_64-appimage", "linux-x86_64"]` were found in the response `platforms` object'
stop_process "$SHELL_PID"
expect_untouched windows.json

# "Later": nothing is downloaded and the shell keeps running.
start_shell good.json later
wait_for requests.log 30
sleep 3
[ "$(wc -l < requests.log)" -eq 1 ] || fail "later: something was downloaded"
kill -0 "$SHELL_PID" || fail "later: the shell is gone"
stop_process "$SHELL_PID"
expect_untouched later

# Signed with another key: downloaded, refused, nothing replaced, the shell runs on.
start_shell bad.json "update now"
wait_for_log '[velmora_desktop_lib][WARN] update install failed: the signature was made with a different key than the configured one'
grep -qx "/payload.AppImage application/octet-stream" requests.log || fail "bad signature: no download"
kill -0 "$SHELL_PID" || fail "bad signature: the shell is gone"
stop_process "$SHELL_PID"
expect_untouched "bad signature"

# A good release: the file is replaced in place with its mode kept, and the process restarts
# into it; the restarted shell is the only instance and owns the single-instance name.
start_shell good.json "update now"
wait_for "$VELMORA_TEST_RESTART_MARKER" 60
cmp -s Velmora.AppImage site/payload.AppImage || fail "good: the AppImage was not replaced"
[ "$(stat -c %a Velmora.AppImage)" = 755 ] || fail "good: the mode was not kept"
[ "$(cat "$VELMORA_TEST_RESTART_MARKER")" = "$SHELL_PID" ] || fail "good: restarted under another process"
[ -s "$WINDOW_STATE" ] || fail "good: the window state was not saved before the restart"
# The restarted shell has no test endpoint, so its own check ends at once with a warning.
wait_for_log "[velmora_desktop_lib][WARN] update check failed: no update endpoint is configured in this build"
owner=""
for _ in $(seq 100); do
  owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID com.velmora.desktop 2>/dev/null || true)
  [ -n "$owner" ] && break
  sleep 0.1
done
[ "$owner" = "(uint32 $SHELL_PID,)" ] || fail "good: the single-instance name is owned by '$owner'"
windows=0
for _ in $(seq 100); do
  windows=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | wc -l || true)
  [ "$windows" -ge 1 ] && break
  sleep 0.1
done
[ "$windows" -eq 1 ] || fail "good: $windows main windows after the restart"
stop_process "$SHELL_PID"
stop_process "$SERVER"
echo "update: all checks passed"
