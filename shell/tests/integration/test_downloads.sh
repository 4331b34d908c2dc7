#!/usr/bin/env bash
# Downloads in the real shell: a page offers the same file twice; both land in the user's
# download folder, the second under the next free name, and nothing is overwritten.
. "$(dirname "$0")/shell_test_env.sh"

DOWNLOADS="$WORK/downloads"
mkdir -p "$DOWNLOADS"
echo "XDG_DOWNLOAD_DIR=\"$DOWNLOADS\"" > "$XDG_CONFIG_HOME/user-dirs.dirs"
echo "already here" > "$DOWNLOADS/velmora-contact-log-maya-ruiz-2026-11-20 (2).csv"

cat > "$WORK/download_page.js" <<'JS'
const offer = (text) => {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = 'velmora-contact-log-maya-ruiz-2026-11-20.csv';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
};
offer('\uFEFFDate,Time\r\nfirst');
await new Promise((resolve) => setTimeout(resolve, 1500));
offer('\uFEFFDate,Time\r\nsecond');
await new Promise((resolve) => setTimeout(resolve, 2500));
return 'offered';
JS
VELMORA_TEST_PAGE_SCRIPT="$WORK/download_page.js" VELMORA_TEST_PAGE_RESULT="$WORK/result.txt" "$VELMORA_BIN" \
  >"$WORK/shell.out" 2>&1 &
SHELL_PID=$!
wait_for "$WORK/result.txt" 60 || { cat "$WORK/shell.out" >&2; fail "the page script did not answer"; }
for _ in $(seq 50); do
  [ -s "$DOWNLOADS/velmora-contact-log-maya-ruiz-2026-11-20 (3).csv" ] && break
  sleep 0.1
done
stop_process "$SHELL_PID"

first="$DOWNLOADS/velmora-contact-log-maya-ruiz-2026-11-20.csv"
second="$DOWNLOADS/velmora-contact-log-maya-ruiz-2026-11-20 (3).csv"
[ "$(tail -c 5 "$first")" = "first" ] || { ls -la "$DOWNLOADS" >&2; fail "the first download is not at its own name"; }
[ "$(tail -c 6 "$second")" = "second" ] || { ls -la "$DOWNLOADS" >&2; fail "the second download did not take the next free name"; }
[ "$(cat "$DOWNLOADS/velmora-contact-log-maya-ruiz-2026-11-20 (2).csv")" = "already here" ] || fail "an existing file was overwritten"
[ "$(head -c 3 "$first" | od -An -tx1 | tr -d ' ')" = "efbbbf" ] || fail "the byte-order mark was lost"
echo "ok"
