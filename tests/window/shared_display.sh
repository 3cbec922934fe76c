#!/usr/bin/env bash
# The virtual X server that the window checks share (a test fixture: started
# before the first of them, stopped after the last).
#
#   shared_display.sh start STATE_DIR WINDOW_BUILT
#   shared_display.sh stop STATE_DIR
#
# start writes the display number to STATE_DIR/display. Without a window
# manager, windows of checks running side by side would cover each other;
# keep_windows_apart.py gives each its own pixels, and stays connected while
# the server is in use. The server ends by itself once that helper and every
# other client are gone (-terminate), and the helper ends with the test run
# that started it: a test run that is stopped leaves no server behind.
# Exit code 77 (skipped) when the window is not built in or a tool is
# missing (a failure when CI is set).
set -u
# shellcheck source=window_lib.sh
. "$(dirname "$0")/window_lib.sh"

STATE=$2

# Stops the process recorded in the file $1 if it is still the one that
# was started, the command $2, and waits up to 5 s for its end.
stop_recorded() {
    local pid
    pid=$(cat "$1" 2>/dev/null) || return 0
    [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] || return 0
    kill "$pid" 2>/dev/null
    # Not this script's child: once ended it may stay a zombie until the
    # system reaps it, and then it has ended as far as this is concerned.
    for _ in $(seq 50); do
        [[ $(cat "/proc/$pid/stat" 2>/dev/null) =~ ^[0-9]+\ \(.*\)\ [^Z] ]] || return 0
        sleep 0.1
    done
    echo "FAIL: $2 ($pid) did not end"
    return 1
}

stop_shared_display() {
    local rc=0
    stop_recorded "$STATE/holder.pid" python3 || rc=1
    stop_recorded "$STATE/xvfb.pid" Xvfb || rc=1
    rm -rf "$STATE"
    return $rc
}

case $1 in
start)
    need_window "$3"
    need_tools Xvfb python3
    # What an earlier test run that was stopped may have left.
    stop_shared_display || exit 1
    mkdir -p "$STATE"
    launch_xvfb "$STATE/xvfb" 24 -terminate || exit 1
    echo "$XVFB_PID" >"$STATE/xvfb.pid"
    # The watched process is the test run (ctest) that started this script.
    python3 "$HERE/keep_windows_apart.py" "${XVFB_DISPLAY#:}" "$PPID" \
        </dev/null >"$STATE/holder.log" 2>&1 &
    echo $! >"$STATE/holder.pid"
    for _ in $(seq 100); do
        grep -qx redirected "$STATE/holder.log" && break
        kill -0 "$(cat "$STATE/holder.pid")" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -qx redirected "$STATE/holder.log"; then
        echo "FAIL: the windows of the shared X server are not kept apart: $(cat "$STATE/holder.log")"
        stop_shared_display
        exit 1
    fi
    cp "$STATE/xvfb.display" "$STATE/display"
    echo "shared X server $XVFB_DISPLAY, windows kept apart"
    ;;
stop)
    stop_shared_display
    ;;
*)
    echo "usage: shared_display.sh start STATE_DIR WINDOW_BUILT | stop STATE_DIR"
    exit 1
    ;;
esac
