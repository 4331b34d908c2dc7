#!/usr/bin/env bash
# The bundle scheme inside the real web view: script chunks byte-exact and matching their hash,
# the entry page's policy carrying every hash with style-src untouched, client routes and query
# strings answered with the entry page, and traversal refused. Each case starts the shell with a
# test-build probe that records what the web view received for its main resource.
set -euo pipefail
. "$(dirname "$0")/../../../scripts/lib/headless-env.sh"
headless_reexec "$@"
binary=$1
dist=$2
work=$(mktemp -d)
trap 'remove_dir "$work"' EXIT

probe() {
    local name=$1 url=$2
    headless_user_dirs "$work/dirs-$name"
    local status=0
    timeout 90 "$binary" "--start-url=$url" "--probe-file=$work/$name.json" >"$work/$name.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "[$name] exited with $status: $(cat "$work/$name.log")"
    [ -s "$work/$name.json" ] || fail "[$name] no probe output"
}
field() { python3 -c 'import json,sys; v=json.load(open(sys.argv[1])).get(sys.argv[2]); print("" if v is None else v)' "$work/$1.json" "$2"; }
sha256_of() { sha256sum "$1" | cut -d' ' -f1; }
csp_hash_of() { printf "'sha256-%s'" "$(openssl dgst -sha256 -binary "$1" | base64 -w0)"; }
directive() { tr ';' '\n' <<<"$1" | sed 's/^ *//' | grep "^$2 " || true; }

entry_sha=$(sha256_of "$dist/index.html")
mapfile -t chunks < <(cd "$dist" && find . -name '*.js' -printf '%s %P\n' | sort -rn | cut -d' ' -f2)
[ ${#chunks[@]} -gt 0 ] || fail "the client build has no script chunks"

# The largest script chunk, byte for byte.
chunk=${chunks[0]}
probe chunk "velmora://localhost/$chunk"
[ "$(field chunk status)" = 200 ] || fail "chunk status $(field chunk status)"
[ "$(field chunk content_type)" = "text/javascript" ] || fail "chunk type $(field chunk content_type)"
[ "$(field chunk body_sha256)" = "$(sha256_of "$dist/$chunk")" ] || fail "chunk bytes differ from $chunk"
[ -z "$(field chunk fetched_csp)" ] || fail "a script carries a policy header"

# The entry page: every chunk's hash and nothing in style-src; the client renders under it.
probe entry "velmora://localhost/"
[ "$(field entry status)" = 200 ] || fail "entry status $(field entry status)"
[ "$(field entry content_type)" = "text/html" ] || fail "entry type $(field entry content_type)"
[ "$(field entry body_sha256)" = "$entry_sha" ] || fail "entry page bytes differ"
policy=$(field entry fetched_csp)
script_src=$(directive "$policy" script-src)
for c in "${chunks[@]}"; do
    grep -qF -- "$(csp_hash_of "$dist/$c")" <<<"$script_src" || fail "script-src lacks the hash of $c: $script_src"
done
[ "$(directive "$policy" style-src)" = "style-src 'self' 'unsafe-inline'" ] || fail "style-src changed: $policy"
[ "$(tr ';' '\n' <<<"$policy" | wc -l)" = 9 ] || fail "the policy does not have nine directives: $policy"
[ "$(field entry inline_script_ran)" = False ] || fail "the policy let an inline script run"
[ "$(field entry root_children)" -gt 0 ] || fail "the client did not render (root children: $(field entry root_children))"

# Client routes and query strings are answered with the entry page.
probe deep "velmora://localhost/students/3f2a9c/record"
probe query "velmora://localhost/index.html?tab=notes&from=mail"
probe join "velmora://localhost/join?code=ABCD-1234"
for name in deep query join; do
    [ "$(field $name status)" = 200 ] || fail "[$name] status $(field $name status)"
    [ "$(field $name body_sha256)" = "$entry_sha" ] || fail "[$name] did not serve the entry page"
    [ -n "$(directive "$(field $name fetched_csp)" script-src)" ] || fail "[$name] no policy header"
done

# A ".." that only appears after decoding (the URL parser already folds "/../" and "/%2e%2e/")
# is refused rather than looked up.
probe traversal "velmora://localhost/assets/..%2f..%2fetc/passwd"
[ "$(field traversal body_sha256)" != "$entry_sha" ] || fail "traversal was answered with the entry page"
[ "$(field traversal status)" != 200 ] || fail "traversal was answered"
echo "bundle serving: ok"
