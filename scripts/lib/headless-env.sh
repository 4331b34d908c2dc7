# Sourced by every test and benchmark that opens a Velmora window. It gives the program a real
# X display (Xvfb), a real session bus of its own (dbus-run-session) and throwaway per-user
# directories, so runs never see each other's window state, log or single-instance name.
#
# What WebKitGTK 2.50 needs to render reliably here (no GPU, running as root), as verified on
# the 2-core Debian 12 VM:
#   - a 24-bit Xvfb screen; GDK_BACKEND=x11 so GTK never looks for a Wayland socket;
#   - nothing else. Without a GPU the shell itself paints without GL compositing; WebKit's
#     default (compositing through Mesa's software renderer, llvmpipe) also paints correctly,
#     as the benchmark's reference program shows. WEBKIT_DISABLE_COMPOSITING_MODE,
#     WEBKIT_DISABLE_DMABUF_RENDERER and LIBGL_ALWAYS_SOFTWARE changed neither the picture nor
#     the reliability, only the timings (see bench/RESULTS.md);
#   - the web-process sandbox is off in the WebKitGTK 4.1 API unless the application turns it
#     on, and Velmora does not, so running as root needs no sandbox setting.
# The accessibility bus that GTK and WebKit activate on the session bus is harmless; its
# activation messages on standard error are expected.
#
# Usage in a test script:
#   . scripts/lib/headless-env.sh
#   headless_reexec "$@"          # re-runs the script under its own Xvfb + dbus-run-session
#   headless_user_dirs "$dir"     # HOME and the XDG directories inside $dir

VELMORA_XVFB_SCREEN=${VELMORA_XVFB_SCREEN:-1600x1000x24}

headless_reexec() {
    if [ -z "${VELMORA_HEADLESS:-}" ]; then
        export VELMORA_HEADLESS=1
        local status=0
        headless_run_in_own_display "$0" "$@" || status=$?
        exit "$status"
    fi
    # The display already takes connections here (see headless_run_in_own_display).
    export GDK_BACKEND=x11
}

# Runs a command under an Xvfb and a session bus of its own. The X server picks a free display
# number itself and writes it out once it takes connections (-displayfd), so two runs starting at
# once never end up on the same display, and nothing runs before the display is there.
headless_run_in_own_display() {
    local display_file xvfb_log xvfb status=0 _
    display_file=$(mktemp)
    xvfb_log=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$VELMORA_XVFB_SCREEN" -nolisten tcp 3>"$display_file" >"$xvfb_log" 2>&1 &
    xvfb=$!
    # The server goes with this shell, however it ends.
    trap "kill $xvfb 2>/dev/null || true" EXIT
    for _ in $(seq 1 200); do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$display_file" ]; then
        echo "Xvfb did not start: $(cat "$xvfb_log")" >&2
        rm -f "$display_file" "$xvfb_log"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file" "$xvfb_log"
    dbus-run-session -- "$@" || status=$?
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    return "$status"
}

headless_user_dirs() {
    local root=$1
    export HOME="$root/home"
    export XDG_CONFIG_HOME="$root/config"
    export XDG_DATA_HOME="$root/data"
    export XDG_CACHE_HOME="$root/cache"
    export XDG_RUNTIME_DIR="$root/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# Waits up to $2 seconds (default 30) for a visible window named exactly Velmora; prints its id.
wait_for_visible_window() {
    local deadline=$((SECONDS + ${1:-30}))
    local id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to $2 seconds for process $1 to end and returns its exit status (124 on timeout).
wait_for_exit() {
    local pid=$1 deadline=$((SECONDS + ${2:-30}))
    while kill -0 "$pid" 2>/dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            return 124
        fi
        sleep 0.1
    done
    wait "$pid"
}

# Removes a test's throwaway directory. WebKit's helper processes and the accessibility bus may
# still write into it for a moment after the program has exited, so retry briefly and never let
# a leftover file fail the test.
remove_dir() {
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$1" 2>/dev/null && return 0
        sleep 0.3
    done
    return 0
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
