#!/usr/bin/env bash
# The window output, seen from outside: the program runs under a virtual X
# server and is driven and photographed like a user would see it.
#
#   window_test.sh PROGRAM WINDOW_BUILT PARAMETER_FILE SDL2_STAND_IN MODULE_NAME
#
# WINDOW_BUILT is 1 when PROGRAM was built with the window. PARAMETER_FILE is
# the sample parameter file; when it is missing, or its run would draw random
# numbers (then two runs draw different pictures), an equivalent file without
# random draws is written instead. SDL2_STAND_IN is a library named like
# SDL2 that holds none of its functions (tests/window/sdl2_stand_in.cpp), and
# MODULE_NAME the file name of the window module.
#
# Checks: the window shows exactly the pixels of the image output, at the
# largest whole scale that fits the screen, and after a resize at the new
# scale with the background colour around it; the wait costs no CPU; Return
# in the window, a line on the terminal and closing the window each end the
# run with exit code 0, while a part of a line and the end of the input do
# not; Return still ends it with standard input or output closed, or with
# input that never ends a line; a display that is announced but not there,
# one that does not answer, one on which no window can be drawn, and a
# window module or SDL2 that cannot be loaded are a failed initialise.
#
# Exit code 0 when every check passed, 1 when one failed, 77 (skipped) when
# the window is not built in or a tool is missing (a failure when CI is set).
set -u

PROGRAM=$(realpath "$1")
WINDOW_BUILT=$2
SAMPLE_FILE=$3
SDL2_STAND_IN=${4:-}
MODULE_NAME=${5:-}
HERE=$(cd "$(dirname "$0")" && pwd)

SCREEN_WIDTH=1280
SCREEN_HEIGHT=1024
# The largest whole scale at which 640 x 480 fits that screen.
SCREEN_SCALE=2
# Every run of the program is bounded, so that no check can hang.
RUN_LIMIT=20

# In a sanitizer build, memory that libdbus and the Mesa drivers (loaded by
# SDL's video start, unloaded again at its end) keep until exit would count
# as leaks and fail every run; the program itself allocates nothing here.
# The other sanitizer checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

skip() {
    echo "SKIP: $*"
    exit 77
}

# Under continuous integration (CI set and not empty) a missing tool is a
# failure: there the tools are installed, and a skip would hide a broken setup.
missing_tool() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $1 is not installed (CI=$CI)"
        exit 1
    fi
    skip "$1 is not installed"
}

[ "$WINDOW_BUILT" = 1 ] || skip "the program is built without the window"
for tool in Xvfb xdotool xwd python3; do
    command -v "$tool" >/dev/null || missing_tool "$tool"
done
if [ ! -f "$SDL2_STAND_IN" ] || [ -z "$MODULE_NAME" ]; then
    echo "FAIL: no SDL2 stand-in library (\"$SDL2_STAND_IN\") or no module name (\"$MODULE_NAME\")"
    exit 1
fi

WORK=$(mktemp -d)
XVFB_PIDS=()
RUN_PID=
FIFO_FD=

cleanup() {
    [ -n "$RUN_PID" ] && kill "$RUN_PID" 2>/dev/null
    local pid
    for pid in "${XVFB_PIDS[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [ -n "$FIFO_FD" ] && exec {FIFO_FD}>&-
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

FAILED=0
fail() {
    echo "FAIL: $*"
    FAILED=1
}
pass() {
    echo "ok: $*"
}

# --- the parameter file ------------------------------------------------------

# The value of a value line, read the way the program reads it: one or two
# leading digits; empty when there are none.
value_of_line() {
    local line
    line=$(sed -n "$1p" "$2")
    [[ $line =~ ^([0-9][0-9]?) ]] && echo $((10#${BASH_REMATCH[1]}))
}

# True when a run with this file takes no random draw: start phases not
# random, no random symbols, no noise.
draws_no_random_number() {
    local phase_mode modulation random_symbols noise
    phase_mode=$(value_of_line 20 "$1")
    modulation=$(value_of_line 26 "$1")
    random_symbols=$(value_of_line 43 "$1")
    noise=$(value_of_line 56 "$1")
    [ -n "$phase_mode" ] && [ -n "$noise" ] && [ "$phase_mode" != 3 ] && [ "$noise" = 0 ] &&
        ! { [ "$modulation" = 1 ] && [ "$random_symbols" = 1 ]; }
}

write_parameter_file() {
    local n
    for n in $(seq 1 85); do
        case $n in
        20 | 26) printf '1\r\n' ;;
        33) printf '4\r\n' ;;
        61) printf '10\r\n' ;;
        70) printf '05\r\n' ;;
        43 | 52 | 56 | 76 | 85) printf '0\r\n' ;;
        *) printf 'free text of line %d\r\n' "$n" ;;
        esac
    done >"$1"
}

PROGRAM_ARGS=()
PARAMETERS=$WORK/PSK1207m.txt
if [ -f "$SAMPLE_FILE" ] && draws_no_random_number "$SAMPLE_FILE"; then
    cp "$SAMPLE_FILE" "$PARAMETERS"
else
    write_parameter_file "$PARAMETERS"
fi

# --- running the program -----------------------------------------------------

# Starts the program in a folder of its own with the parameter file (and
# the arguments in PROGRAM_ARGS).
#   [OUTPUT_CLOSED=1] start_program NAME DISPLAY INPUT [VARIABLE=VALUE...]
# INPUT "fifo": standard input is a FIFO that this script keeps open for
# writing (FIFO_FD), so the input never ends unless the script says so;
# "null": /dev/null, whose input ends at once; "zero": /dev/zero, which
# never ends and never ends a line; "closed": no standard input at all.
# Standard output goes to the file out, or with OUTPUT_CLOSED set is
# closed. The assignments go into the program's environment.
start_program() {
    local dir=$WORK/$1 display=$2 input=/dev/null
    mkdir -p "$dir"
    [ -e "$dir/PSK1207m.txt" ] || cp "$PARAMETERS" "$dir/"
    case $3 in
    fifo)
        mkfifo "$dir/input"
        exec {FIFO_FD}<>"$dir/input"
        input=$dir/input
        ;;
    zero) input=/dev/zero ;;
    esac
    (
        cd "$dir" || exit 1
        unset WAYLAND_DISPLAY
        if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
        if [ "$3" = closed ]; then exec <&-; else exec <"$input"; fi
        if [ -n "${OUTPUT_CLOSED:-}" ]; then exec >&-; else exec >"$dir/out"; fi
        exec env "${@:4}" timeout "$RUN_LIMIT" "$PROGRAM" "${PROGRAM_ARGS[@]}" 2>"$dir/err"
    ) &
    RUN_PID=$!
    RUN_DIR=$dir
}

# The program's own process id (RUN_PID is the time limit's).
program_pid() {
    cat "/proc/$RUN_PID/task/$RUN_PID/children" 2>/dev/null | awk '{print $1}'
}

running() {
    kill -0 "$RUN_PID" 2>/dev/null
}

# Waits up to $1 seconds for the run to end; sets RUN_RC (124: still running,
# then stopped). Closes the FIFO afterwards.
wait_for_end() {
    local tenths=$(($1 * 10))
    while running && [ $tenths -gt 0 ]; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    if running; then
        kill "$RUN_PID" 2>/dev/null
        wait "$RUN_PID" 2>/dev/null
        RUN_RC=124
    else
        wait "$RUN_PID"
        RUN_RC=$?
    fi
    RUN_PID=
    if [ -n "$FIFO_FD" ]; then
        exec {FIFO_FD}>&-
        FIFO_FD=
    fi
}

# Waits up to 5 s for the run to end and checks that it ended well.
#   expect_clean_end WHAT_ENDED_IT
expect_clean_end() {
    wait_for_end 5
    if [ "$RUN_RC" = 0 ]; then
        pass "$1 ends the run"
    else
        fail "$1: exit code $RUN_RC, expected 0 $(tail -n 5 "$RUN_DIR/err")"
    fi
}

# Waits up to 10 s until the program's output holds the text $1.
wait_for_output() {
    local tries=100
    until grep -qF "$1" "$RUN_DIR/out" 2>/dev/null; do
        running || return 1
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

SHOWN_LINE="picture shown in the window, press ENTER to end"

# Starts a run on the virtual display and waits until its picture is shown;
# sets WINDOW to the window's id.
#   start_window_run NAME INPUT [VARIABLE=VALUE...]
start_window_run() {
    start_program "$1" "$XDISPLAY" "$2" "${@:3}"
    if ! wait_for_output "$SHOWN_LINE"; then
        fail "$1: the program did not say that the picture is shown: $(cat "$RUN_DIR/out" "$RUN_DIR/err")"
        wait_for_end 0
        return 1
    fi
    WINDOW=$(DISPLAY=$XDISPLAY timeout 10 xdotool search --sync --onlyvisible --name '^psk1207m - ' | head -n 1)
    if [ -z "$WINDOW" ]; then
        fail "$1: no visible window titled psk1207m - ..."
        wait_for_end 0
        return 1
    fi
}

# Compares the window with the image output's picture; the server draws
# asynchronously, so a few tries are allowed before a difference counts.
#   window_matches_picture EXPECTED_SCALE
window_matches_picture() {
    local try
    for try in 1 2 3 4 5; do
        DISPLAY=$XDISPLAY xwd -id "$WINDOW" -silent >"$WORK/shot.xwd" &&
            COMPARISON=$(python3 "$HERE/compare_picture.py" "$WORK/shot.xwd" "$REFERENCE" "$1") &&
            return 0
        sleep 0.3
    done
    return 1
}

# Checks that the waiting program uses at most a fifth of a core for $1
# seconds; a wait that spins would use all of it.
#   expect_idle SECONDS WHAT
expect_idle() {
    local pid before after hz allowed
    pid=$(program_pid)
    hz=$(getconf CLK_TCK)
    allowed=$(($1 * hz / 5))
    if [ -z "$pid" ] || ! before=$(awk '{print $14 + $15}' "/proc/$pid/stat"); then
        fail "$2: cannot read the program's CPU time"
        return
    fi
    sleep "$1"
    if ! after=$(awk '{print $14 + $15}' "/proc/$pid/stat"); then
        fail "$2: the program ended while waiting"
    elif [ $((after - before)) -le "$allowed" ]; then
        pass "$2 used $((after - before)) clock ticks in $1 s"
    else
        fail "$2 used $((after - before)) clock ticks in $1 s, at most $allowed allowed"
    fi
}

# --- the reference picture from the image output -----------------------------

start_program reference "" null
wait_for_end "$RUN_LIMIT"
REFERENCE=$WORK/reference/PSK1207m.png
if [ "$RUN_RC" != 0 ] || [ ! -s "$REFERENCE" ]; then
    echo "FAIL: the image output gave no picture (exit code $RUN_RC): $(cat "$WORK/reference/out")"
    exit 1
fi

# --- the virtual X servers ---------------------------------------------------

# Starts a virtual X server with a screen of depth $1 and sets XVFB_DISPLAY
# and XVFB_PID; $2, when given, tells its files from another server's of the
# same depth. Xvfb picks a free display number itself and writes it once it
# accepts connections.
start_xvfb() {
    local number=$WORK/display$1${2:-} log=$WORK/xvfb$1${2:-}.log pid
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x$1" \
        3>"$number" >"$log" 2>&1 &
    pid=$!
    XVFB_PIDS+=("$pid")
    for _ in $(seq 100); do
        grep -q '^[0-9]' "$number" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -q '^[0-9]' "$number" 2>/dev/null; then
        echo "FAIL: Xvfb did not start: $(cat "$log")"
        exit 1
    fi
    XVFB_DISPLAY=:$(head -n 1 "$number")
    XVFB_PID=$pid
}

# A display number that no X server of this machine uses.
unused_display_number() {
    local n
    for n in $(seq 199 250); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

# --- a failed initialise -----------------------------------------------------

# The run must end with "init error " and the code, exit code 1, and no
# picture file; the program's output is left in $WORK/NAME/out.
#   check_failed_open NAME EXPECTED_CODE PROGRAM VARIABLE=VALUE...
check_failed_open() {
    local dir=$WORK/$1
    mkdir -p "$dir"
    cp "$PARAMETERS" "$dir/"
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY "${@:4}" XDG_RUNTIME_DIR="$dir" \
        timeout "$RUN_LIMIT" "$3" </dev/null >"$dir/out" 2>&1)
    local rc=$?
    if [ "$rc" != 1 ]; then
        fail "$1: exit code $rc, expected 1: $(cat "$dir/out")"
    elif ! grep -qx -- "init error $2" "$dir/out"; then
        fail "$1: no line \"init error $2\": $(cat "$dir/out")"
    elif [ -e "$dir/PSK1207m.png" ]; then
        fail "$1: a picture file was written"
    else
        pass "$1: init error $2, exit code 1, no picture file"
    fi
}

if UNUSED=$(unused_display_number); then
    check_failed_open "no X server behind DISPLAY" -2 "$PROGRAM" "DISPLAY=:$UNUSED"
else
    fail "no unused display number from 199 to 250"
    UNUSED=199
fi
check_failed_open "no Wayland server behind WAYLAND_DISPLAY" -2 "$PROGRAM" "WAYLAND_DISPLAY=psk1207m-none"

# A window module that cannot be loaded fails before any display is
# reached, with a line that says why. The program looks for the module
# relative to its own file: a copy of it elsewhere finds none, or whatever
# was put in the module's place.
#   check_unloadable_module NAME PROGRAM VARIABLE=VALUE...
check_unloadable_module() {
    check_failed_open "$1" -5 "$2" "DISPLAY=:$UNUSED" "${@:3}"
    if grep -q '^cannot load the window: ' "$WORK/$1/out"; then
        pass "$1: the reason is given"
    else
        fail "$1: no line that says why the window cannot be loaded: $(cat "$WORK/$1/out")"
    fi
}

mkdir -p "$WORK/alone/bin"
cp "$PROGRAM" "$WORK/alone/bin/psk1207m"
check_unloadable_module "no window module beside the program" "$WORK/alone/bin/psk1207m"

mkdir -p "$WORK/impostor/lib/psk1207m"
cp "$PROGRAM" "$WORK/impostor/psk1207m"
cp "$SDL2_STAND_IN" "$WORK/impostor/lib/psk1207m/$MODULE_NAME"
check_unloadable_module "a library that is no window module in its place" "$WORK/impostor/psk1207m"

check_unloadable_module "an SDL2 without the functions the window uses" "$PROGRAM" \
    "LD_LIBRARY_PATH=$(dirname "$SDL2_STAND_IN")"

# A screen of 256 palette colours: SDL has no renderer for it, so the
# window cannot be made although the display is there.
start_xvfb 8
check_failed_open "a display without a usable renderer" -4 "$PROGRAM" "DISPLAY=$XVFB_DISPLAY"

# A server that is stopped accepts the connection and never answers.
start_xvfb 24 stopped
kill -STOP "$XVFB_PID"
check_failed_open "a display that does not answer" -2 "$PROGRAM" "DISPLAY=$XVFB_DISPLAY"
kill -CONT "$XVFB_PID"

start_xvfb 24
XDISPLAY=$XVFB_DISPLAY

# --- the picture in the window; Return in the window ends the run -----------

if start_window_run "Return in the window" fifo; then
    if window_matches_picture "$SCREEN_SCALE"; then
        pass "the window shows the image output's picture: $COMPARISON"
    else
        fail "the window differs from the image output's picture: $COMPARISON"
    fi

    expect_idle 2 "waiting"

    # Smaller than twice the picture: back to scale 1, with a margin.
    DISPLAY=$XDISPLAY xdotool windowsize --sync "$WINDOW" 1000 700
    if window_matches_picture 1; then
        pass "after a resize: $COMPARISON"
    else
        fail "after a resize: $COMPARISON"
    fi

    # Only the press: the run ends on it, and a release sent after it to a
    # window that is gone would be an X error.
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return in the window"
fi

# The renderer used where no accelerated one can be had.
if start_window_run "the software renderer" fifo SDL_RENDER_DRIVER=software; then
    if window_matches_picture "$SCREEN_SCALE"; then
        pass "the software renderer shows the image output's picture: $COMPARISON"
    else
        fail "the software renderer's window differs from the picture: $COMPARISON"
    fi
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return with the software renderer"
fi

if start_window_run "keypad Enter in the window" fifo; then
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" KP_Enter
    expect_clean_end "keypad Enter in the window"
fi

# --- a line on the terminal ends the run, a part of a line does not ---------

if start_window_run "a line on the terminal" fifo; then
    printf 'typed before ENTER' >&"$FIFO_FD"
    DISPLAY=$XDISPLAY xdotool key --window "$WINDOW" space
    sleep 1
    if running; then
        pass "a part of a line and another key in the window do not end the run"
    else
        fail "the run ended before the line was complete"
    fi
    printf '\n' >&"$FIFO_FD"
    expect_clean_end "a line on the terminal"
fi

# --- the end of the input does not end the run; closing the window does ------

if start_window_run "the window closed" null; then
    sleep 1
    if running; then
        pass "the end of the input does not end the run"
        # With the input ended, the wait has no timeout left: nothing at all
        # should happen while nothing happens.
        expect_idle 1 "waiting after the end of the input"
    else
        fail "the run ended with the input"
    fi
    DISPLAY=$XDISPLAY python3 "$HERE/close_window.py" "$WINDOW" || fail "could not ask the window to close"
    expect_clean_end "closing the window"
fi

# --- exploring with keys ------------------------------------------------------

# The file with value line $1 set to $2 (the rest of the line kept), into $3.
with_value() {
    sed "$1s/^[0-9][0-9]\?/$2/" "$4" >"$3"
}

# Waits up to 5 s until the window's title is $1.
expect_title() {
    local title tries=50
    while [ $tries -gt 0 ]; do
        title=$(DISPLAY=$XDISPLAY xdotool getwindowname "$WINDOW" 2>/dev/null)
        [ "$title" = "$1" ] && { pass "title: $1"; return 0; }
        tries=$((tries - 1))
        sleep 0.1
    done
    fail "title \"$title\", expected \"$1\""
    return 1
}

press() {
    DISPLAY=$XDISPLAY xdotool key --window "$WINDOW" "$@"
}

# The image output's picture for the parameter file $2, as reference $1;
# run beside a window run, so it keeps RUN_PID and RUN_DIR as they are.
#   make_reference NAME FILE [PROGRAM ARGUMENT...]
make_reference() {
    local dir=$WORK/$1
    mkdir -p "$dir"
    cp "$2" "$dir/PSK1207m.txt"
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout "$RUN_LIMIT" "$PROGRAM" --no-wait \
        "${@:3}" </dev/null >"$dir/out" 2>&1) || fail "$1: the image output failed: $(cat "$dir/out")"
    REFERENCE=$dir/PSK1207m.png
}

WINDOW_START=$(value_of_line 61 "$PARAMETERS")
with_value 61 $((WINDOW_START + 3)) "$WORK/moved.txt" "$PARAMETERS"
if start_window_run "exploring the window start" fifo; then
    expect_title "psk1207m - PhaseMode $(value_of_line 20 "$PARAMETERS")"
    # Up from the first field wraps to the last, Down back again.
    press Up
    expect_title "psk1207m - EchoExtraDelay $(value_of_line 85 "$PARAMETERS")"
    press Down Down Down Down Down Down Down
    expect_title "psk1207m - WindowStart $WINDOW_START"
    press Right Right Right
    if expect_title "psk1207m - WindowStart $((WINDOW_START + 3))"; then
        make_reference moved-reference "$WORK/moved.txt"
        if window_matches_picture "$SCREEN_SCALE"; then
            pass "Down x6, Right x3 show the picture of WindowStart + 3: $COMPARISON"
        else
            fail "after Down x6, Right x3 the window differs from WindowStart + 3: $COMPARISON"
        fi
    fi
    # Page Down and Page Up: ten steps at a time, stopping at the ends.
    press Next
    expect_title "psk1207m - WindowStart $(( WINDOW_START + 13 > 35 ? 35 : WINDOW_START + 13 ))"
    press Prior Prior Prior Prior
    expect_title "psk1207m - WindowStart 0"
    press Next
    expect_title "psk1207m - WindowStart 10"
    # Back to WindowStart + 3, one step at a time.
    for _ in $(seq 11 $((WINDOW_START + 3))); do press Right; done
    expect_title "psk1207m - WindowStart $((WINDOW_START + 3))"
    # PhaseLevels: to the lowest and past it, then 2 -> 4 -> 8 -> 8.
    press Up Up Up Up
    press Left Left Left
    expect_title "psk1207m - PhaseLevels 2"
    press Right
    expect_title "psk1207m - PhaseLevels 4"
    press Right Right
    expect_title "psk1207m - PhaseLevels 8"

    # S twice: two numbered pictures; W writes the values into the file.
    press s
    wait_for_output "picture saved to PSK1207m-1.png" || fail "no line for the first saved picture"
    press S
    wait_for_output "picture saved to PSK1207m-2.png" || fail "no line for the second saved picture"
    press w
    if wait_for_output "parameters written to PSK1207m.txt"; then
        with_value 33 8 "$WORK/expected.txt" "$PARAMETERS"
        with_value 61 $((WINDOW_START + 3)) "$WORK/expected2.txt" "$WORK/expected.txt"
        if cmp -s "$RUN_DIR/PSK1207m.txt" "$WORK/expected2.txt"; then
            pass "W changed exactly the value digits of PhaseLevels and WindowStart"
        else
            fail "W wrote: $(diff <(od -c "$WORK/expected2.txt") <(od -c "$RUN_DIR/PSK1207m.txt") | head -5)"
        fi
    else
        fail "no line that the parameters were written: $(cat "$RUN_DIR/out")"
    fi
    printf 'edited by hand\r\n' >>"$RUN_DIR/PSK1207m.txt"
    cp "$RUN_DIR/PSK1207m.txt" "$WORK/edited.txt"
    press Left w
    if wait_for_output "PSK1207m.txt changed on disk since it was read: not written" &&
        cmp -s "$RUN_DIR/PSK1207m.txt" "$WORK/edited.txt"; then
        pass "W leaves a file that changed on disk"
    else
        fail "W and a changed file: $(tail -n 2 "$RUN_DIR/out")"
    fi
    for n in 1 2; do
        if python3 - "$RUN_DIR/PSK1207m-$n.png" "$((WINDOW_START + 3))" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos, text = 8, {}
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"tEXt":
        key, value = data[pos + 8:pos + 8 + length].split(b"\0", 1)
        text[key.decode()] = value.decode()
    pos += 12 + length
ok = text.get("PhaseLevels") == "8" and text.get("WindowStart") == sys.argv[2] and \
    "Seed" in text and text.get("Software", "").startswith("psk1207m ")
sys.exit(0 if ok else 1)
PY
        then
            pass "PSK1207m-$n.png carries the current parameters"
        else
            fail "PSK1207m-$n.png lacks the current parameters"
        fi
    done
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return after exploring"
fi

# With a seed and random draws: a change and the change back give the first
# picture again; Space draws with the next seed.
printf '%s\r\n' 3 1 8 1 0 45 12 7 9 4 >"$WORK/values"
write_parameter_file "$WORK/noisy.txt"
n=0
for line in 20 26 33 43 52 56 61 70 76 85; do
    n=$((n + 1))
    with_value "$line" "$(sed -n "${n}p" "$WORK/values" | tr -d '\r')" "$WORK/next.txt" "$WORK/noisy.txt"
    mv "$WORK/next.txt" "$WORK/noisy.txt"
done
mkdir -p "$WORK/seeded"
cp "$WORK/noisy.txt" "$WORK/seeded/PSK1207m.txt"
PROGRAM_ARGS=(--seed 4242)
if start_window_run "seeded" fifo; then
    press Down Down Down Down Down Right
    expect_title "psk1207m - NoiseLevel 46"
    press Left
    expect_title "psk1207m - NoiseLevel 45"
    make_reference seeded-reference "$WORK/noisy.txt" --seed 4242
    if window_matches_picture "$SCREEN_SCALE"; then
        pass "a change and the change back show the first picture again: $COMPARISON"
    else
        fail "after a change and back the picture differs: $COMPARISON"
    fi
    press space
    make_reference next-seed-reference "$WORK/noisy.txt" --seed 4243
    sleep 0.3
    if window_matches_picture "$SCREEN_SCALE"; then
        pass "Space draws the picture of the next seed: $COMPARISON"
    else
        fail "after Space the picture differs from seed 4243's: $COMPARISON"
    fi
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return after a seeded exploration"
fi
PROGRAM_ARGS=()

# --- hostile starts: closed standard descriptors, endless input -------------

# The display connection must not take the number of a closed descriptor.
if start_window_run "standard input closed" closed; then
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return with standard input closed"
fi

# Nothing on the console to wait for: the visible window says the picture
# is shown.
OUTPUT_CLOSED=1 start_program "standard output closed" "$XDISPLAY" null
WINDOW=$(DISPLAY=$XDISPLAY timeout 10 xdotool search --sync --onlyvisible --name '^psk1207m - ' | head -n 1)
if [ -n "$WINDOW" ]; then
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return with standard output closed"
else
    fail "standard output closed: no visible window titled psk1207m"
    wait_for_end 0
fi

if start_window_run "endless input without line end" zero; then
    DISPLAY=$XDISPLAY xdotool keydown --window "$WINDOW" Return
    expect_clean_end "Return with endless input"
fi

exit $FAILED
