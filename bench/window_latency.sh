#!/usr/bin/env bash
# Key-to-screen latency of exploring in the window, under a virtual X server:
# 100 changes of WindowStart (Right, Left, ...), each timed from sending the
# key to the moment the window's title shows the new value. The window sets
# its title right after it has presented the new frame, so the figure covers
# the key's way through the X server, the run of the model, the drawing and
# the presenting of the frame; the title is polled in a loop of round trips
# to the server of well under a millisecond each.
#
# Usage: bench/window_latency.sh [PROGRAM]   (default: a Release build of its own)
# Needs Xvfb, xdotool and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    program=$(realpath "$1")
else
    build=build/measure
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPSK_BUILD_TESTS=OFF -DPSK_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" >/dev/null
    program=$(realpath "$build/psk1207m")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_latency.XXXXXX")
xvfb_pid=
run_pid=
cleanup() {
    [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1100x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")

cp PSK1207m.txt "$work/"
mkfifo "$work/input"
exec 3<>"$work/input"
(cd "$work" && exec "$program" --seed 1 <"$work/input" >"$work/out" 2>&1) &
run_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^psk1207m - ' | head -n 1)
xdotool key --window "$window" Down Down Down Down Down Down

python3 - "$window" <<'EOF'
# In one process through libX11 and the XTest extension (both already
# there for xdotool), so that starting a tool does not count: the key goes
# to the server with XTestFakeKeyEvent, and the title is polled with
# XFetchName, a round trip of well under a millisecond.
import ctypes, statistics, sys, time

window = int(sys.argv[1])
x11 = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
x11.XSetInputFocus(display, window, 1, 0)


def title():
    name = ctypes.c_char_p()
    x11.XFetchName(display, window, ctypes.byref(name))
    return name.value.decode() if name.value else ""


def wait_for(expected):
    deadline = time.monotonic() + 5
    while title() != expected:
        if time.monotonic() > deadline:
            sys.exit(f"the title never became {expected!r}")


def key(name, down):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    xtest.XTestFakeKeyEvent(display, code, 1 if down else 0, 0)
    x11.XFlush(display)


wait_for("psk1207m - WindowStart 10")
times = []
for i in range(100):
    name, value = ("Right", 11) if i % 2 == 0 else ("Left", 10)
    start = time.monotonic()
    key(name, True)
    wait_for(f"psk1207m - WindowStart {value}")
    times.append((time.monotonic() - start) * 1000)
    key(name, False)
    time.sleep(0.02)
print(f"key to new frame over 100 changes: median {statistics.median(times):.2f} ms, "
      f"worst {max(times):.2f} ms (one frame at 60 Hz: 16.7 ms)")
EOF
xdotool keydown --window "$window" Return
