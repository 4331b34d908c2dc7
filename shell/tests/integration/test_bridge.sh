#!/usr/bin/env bash
# The bridge object in the real shell: a page of the bundle calls both commands and reaches a
# notification server and a default URL handler this test owns; malformed and unknown calls are
# rejected; a page from another origin gets the object but cannot use it; the navigation filter
# sends external https links to the handler and keeps the page where it was.
. "$(dirname "$0")/shell_test_env.sh"

NOTES="$WORK/notifications.jsonl"
OPENED="$WORK/opened.txt"

# A default handler for https and mailto that records what it was given.
mkdir -p "$XDG_DATA_HOME/applications"
cat > "$WORK/opener.sh" <<SCRIPT
#!/bin/sh
echo "\$1" >> "$OPENED"
SCRIPT
chmod +x "$WORK/opener.sh"
cat > "$XDG_DATA_HOME/applications/velmora-test-opener.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test opener
Exec=$WORK/opener.sh %u
MimeType=x-scheme-handler/https;x-scheme-handler/mailto;
DESKTOP
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/https=velmora-test-opener.desktop
x-scheme-handler/mailto=velmora-test-opener.desktop
LIST

/usr/bin/python3 "$TEST_DIR/notification_server.py" "$NOTES" &
NOTIFICATION_SERVER=$!
wait_for "$NOTES.ready" 10

# run_page SCRIPT RESULT [shell arguments…]: runs the shell until the page script has answered.
run_page() {
  local script=$1 result=$2
  shift 2
  VELMORA_TEST_PAGE_SCRIPT="$script" VELMORA_TEST_PAGE_RESULT="$result" "$VELMORA_BIN" "$@" \
    >"$result.out" 2>&1 &
  local shell_pid=$!
  wait_for "$result" 60 || { cat "$result.out" >&2; fail "the page script did not answer"; }
  stop_process "$shell_pid"
}

cat > "$WORK/bundle_page.js" <<'JS'
const call = async (name, args) => {
  try { return { ok: true, value: await window.__VELMORA__.core.invoke(name, args) }; }
  catch (e) { return { ok: false, error: e }; }
};
const raw = async (message) => {
  try { return await window.webkit.messageHandlers.velmora.postMessage(message); }
  catch (e) { return { threw: String(e) }; }
};
const settle = () => new Promise((resolve) => setTimeout(resolve, 700));
const results = {
  notify: await call('notify', { title: 'Urgent message', body: 'New message from Ana' }),
  long: await call('notify', { title: 'T'.repeat(85), body: 'é'.repeat(150) + '😀'.repeat(100) }),
  badType: await call('notify', { title: 5, body: 'x' }),
  missing: await call('open_external', {}),
  unknown: await call('read_file', { path: '/etc/passwd' }),
  notAnObject: await raw('open_external'),
  http: await call('open_external', { url: 'http://example.com/' }),
  relative: await call('open_external', { url: '/privacy' }),
  opened: await call('open_external', { url: 'https://EXAMPLE.com' }),
};
const start = location.href;
location.href = 'http://example.com/plain-http';
await settle();
location.href = 'https://example.org/terms';
await settle();
results.stayed = location.href === start;
return JSON.stringify(results);
JS
run_page "$WORK/bundle_page.js" "$WORK/bundle_result.json"

/usr/bin/python3 - "$WORK/bundle_result.json" "$NOTES" "$OPENED" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))
notes = [json.loads(line) for line in open(sys.argv[2])]
opened = open(sys.argv[3]).read().split()
def expect(name, actual, wanted):
    assert actual == wanted, f"{name}: {actual!r} != {wanted!r}"
expect("notify", results["notify"], {"ok": True, "value": None})
expect("long", results["long"], {"ok": True, "value": None})
expect("badType", results["badType"], {"ok": False, "error": "command `notify`: argument `title` must be a string"})
expect("missing", results["missing"], {"ok": False, "error": "command `open_external`: missing argument `url`"})
expect("unknown", results["unknown"], {"ok": False, "error": "unknown command `read_file`"})
expect("notAnObject", results["notAnObject"], {"ok": False, "error": "malformed command message: expected an object"})
expect("http", results["http"], {"ok": False, "error": "blocked"})
assert results["relative"]["ok"] is False and "not absolute" in results["relative"]["error"], results["relative"]
expect("opened", results["opened"], {"ok": True, "value": None})
expect("stayed", results["stayed"], True)
expect("notification count", len(notes), 2)
first, second = notes
expect("summary", first["summary"], "Urgent message")
expect("body", first["body"], "New message from Ana")
expect("app", first["app_name"], "Velmora")
expect("icon", first["app_icon"], "velmora-desktop")
expect("actions", first["actions"], ["default", ""])
expect("no sound", first["hints"].get("suppress-sound"), True)
expect("title cut", second["summary"], "T" * 80)
expect("body cut", second["body"], "é" * 150 + "😀" * 50)
# The command's normalised URL, then the https navigation; the plain-http one went nowhere.
expect("opened", opened, ["https://example.com/", "https://example.org/terms"])
PY

# A page of another origin, on a local server the window may show, gets the object but every
# call is refused and nothing reaches the notification server.
mkdir -p "$WORK/site"
echo '<!doctype html><title>local</title><p>local page</p>' > "$WORK/site/index.html"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/site" >"$WORK/site.log" 2>&1 &
SITE=$!
wait_for "$WORK/site.log" 10
PORT=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/site.log" | head -1)
cat > "$WORK/other_page.js" <<'JS'
let outcome;
try { outcome = { ok: true, value: await window.__VELMORA__.core.invoke('notify', { title: 'x', body: 'y' }) }; }
catch (e) { outcome = { ok: false, error: e }; }
return JSON.stringify({ origin: location.origin, outcome });
JS
run_page "$WORK/other_page.js" "$WORK/other_result.json" "--start-url=http://127.0.0.1:$PORT/index.html"
stop_process "$SITE"
stop_process "$NOTIFICATION_SERVER"

/usr/bin/python3 - "$WORK/other_result.json" "$NOTES" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))
assert result["origin"].startswith("http://127.0.0.1:"), result
assert result["outcome"] == {"ok": False, "error": "commands are not available to this page"}, result
assert len(open(sys.argv[2]).readlines()) == 2, "a refused call reached the notification server"
PY
echo "bridge: all checks passed"
