# shellcheck shell=bash
# Shared pieces of the window tests, sourced by window_test.sh (one check
# per run) and shared_display.sh (the virtual X server that the checks
# share). The program runs under a virtual X server and is driven and
# photographed like a user would see it; every run is bounded in time, so
# that no check can hang.
#
# A check runs in a scratch folder of its own and finds its window by the
# program's process id, so that checks can run side by side on one server.

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

SCREEN_WIDTH=1280
SCREEN_HEIGHT=1100
# The largest whole scale at which the window's contents (640 x 480 and the
# status strip) fit that screen.
SCREEN_SCALE=2
RUN_LIMIT=20

# In a sanitizer build, memory that libdbus and the Mesa drivers (loaded by
# SDL's video start, unloaded again at its end) keep until exit would count
# as leaks and fail every run; the program itself allocates nothing here.
# The other sanitizer checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# --- results -----------------------------------------------------------------

# shellcheck source=../support/needed_tools.sh
. "$HERE/../support/needed_tools.sh"

#   need_window WINDOW_BUILT
need_window() {
    [ "$1" = 1 ] || skip "the program is built without the window"
}

FAILED=0
fail() {
    echo "FAIL: $*"
    FAILED=1
}
pass() {
    echo "ok: $*"
}

# --- the scratch folder and what is left to stop -----------------------------

WORK=
XVFB_PIDS=()
RUN_PID=
FIFO_FD=

cleanup() {
    [ -n "$RUN_PID" ] && kill "$RUN_PID" 2>/dev/null
    local pid
    for pid in "${XVFB_PIDS[@]}"; do
        # A stopped server would keep the signal pending.
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [ -n "$FIFO_FD" ] && exec {FIFO_FD}>&-
    [ -n "$WORK" ] && rm -rf "$WORK"
}

begin_check() {
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/psk_window.XXXXXX")
    trap cleanup EXIT
    trap 'exit 1' INT TERM HUP
}

# --- the parameter file ------------------------------------------------------

# The value of a value line, read the way the program reads it: one or two
# leading digits; empty when there are none.
#   value_of_line LINE FILE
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

# The file with value line $1 set to $2 (the rest of the line kept), from
# $4 into $3.
with_value() {
    sed "$1s/^[0-9][0-9]\?/$2/" "$4" >"$3"
}

# Sets PARAMETERS to the sample file, or, when it is missing or its run
# would draw random numbers (then two runs draw different pictures), to an
# equivalent file without random draws.
#   choose_parameters SAMPLE_FILE
choose_parameters() {
    PARAMETERS=$WORK/PSK1207m.txt
    if [ -f "$1" ] && draws_no_random_number "$1"; then
        cp "$1" "$PARAMETERS"
    else
        write_parameter_file "$PARAMETERS"
    fi
}

# --- running the program -----------------------------------------------------

PROGRAM_ARGS=()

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

# The program's own process id (RUN_PID is the time limit's), once the
# time limit has started it.
program_pid() {
    local pid tries=50
    while [ $tries -gt 0 ]; do
        pid=$(awk '{print $1}' "/proc/$RUN_PID/task/$RUN_PID/children" 2>/dev/null)
        [ -n "$pid" ] && { echo "$pid"; return 0; }
        running || return 1
        tries=$((tries - 1))
        sleep 0.1
    done
    return 1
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

# Waits for the run to end and checks that it ended well. The wait is
# generous, for a machine busy with other tests: a run that ends returns
# at once.
#   expect_clean_end WHAT_ENDED_IT
expect_clean_end() {
    wait_for_end 10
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

# The image output's picture for the parameter file $2, as reference $1;
# runs beside a window run, so it keeps RUN_PID and RUN_DIR as they are.
# Sets REFERENCE; false when the image output gave no picture.
#   make_reference NAME FILE [PROGRAM ARGUMENT...]
make_reference() {
    local dir=$WORK/$1
    mkdir -p "$dir"
    cp "$2" "$dir/PSK1207m.txt"
    REFERENCE=$dir/PSK1207m.png
    if ! (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout "$RUN_LIMIT" "$PROGRAM" --no-wait \
        "${@:3}" </dev/null >"$dir/out" 2>&1) || [ ! -s "$REFERENCE" ]; then
        fail "$1: the image output gave no picture: $(cat "$dir/out")"
        return 1
    fi
}

# --- the window on the shared display ----------------------------------------

# The check runs on the shared virtual X server that shared_display.sh
# started, whose state lies in the folder DISPLAY_STATE: sets XDISPLAY to
# its display. Skips when a tool is missing, as the server's start does.
on_shared_display() {
    need_tools Xvfb xdotool xwd python3
    if [ ! -s "$DISPLAY_STATE/display" ]; then
        echo "FAIL: no shared X server in $DISPLAY_STATE: the test fixture that starts it did not run or failed"
        exit 1
    fi
    XDISPLAY=:$(head -n 1 "$DISPLAY_STATE/display")
}

SHOWN_LINE="picture shown in the window, press ENTER to end"

# Sets WINDOW to the visible window of the running program, waiting up to
# 10 s for it: by its process id, so that another check's window on the
# same display is never taken. A search that meets a window which another
# check closes at that moment ends with an X error; the next try does not.
find_window() {
    local pid tries=100
    WINDOW=
    pid=$(program_pid) || return 1
    while [ $tries -gt 0 ]; do
        WINDOW=$(DISPLAY=$XDISPLAY xdotool search --all --onlyvisible --pid "$pid" \
            --name '^psk1207m - ' 2>"$WORK/search.err" | head -n 1)
        [ -n "$WINDOW" ] && return 0
        running || break
        tries=$((tries - 1))
        sleep 0.1
    done
    cat "$WORK/search.err"
    return 1
}

# Starts a run on the shared display and waits until its picture is shown;
# sets WINDOW to the window's id.
#   start_window_run NAME INPUT [VARIABLE=VALUE...]
start_window_run() {
    start_program "$1" "$XDISPLAY" "$2" "${@:3}"
    if ! wait_for_output "$SHOWN_LINE"; then
        fail "$1: the program did not say that the picture is shown: $(cat "$RUN_DIR/out" "$RUN_DIR/err")"
        wait_for_end 0
        return 1
    fi
    if ! find_window; then
        fail "$1: no visible window titled psk1207m - ... of the program"
        wait_for_end 0
        return 1
    fi
}

# Keys and the close button go to the window itself, never to whichever
# window has the focus (window_events.py).
#   window_events ACTION [KEY...]
window_events() {
    DISPLAY=$XDISPLAY python3 "$HERE/window_events.py" "$WINDOW" "$@" ||
        fail "could not send $* to the window"
}

press() {
    window_events keys "$@"
}

# Only the press: the run ends on it.
#   end_with_key KEY WHAT
end_with_key() {
    window_events press "$1"
    expect_clean_end "$2"
}

# Compares the window with the picture REFERENCE; the server draws
# asynchronously, so a few tries are allowed before a difference counts.
# Sets COMPARISON to what the comparison said.
#   window_matches_picture EXPECTED_SCALE
window_matches_picture() {
    for _ in 1 2 3 4 5; do
        DISPLAY=$XDISPLAY xwd -id "$WINDOW" -silent >"$WORK/shot.xwd" &&
            COMPARISON=$(python3 "$HERE/compare_picture.py" "$WORK/shot.xwd" "$REFERENCE" "$1") &&
            return 0
        sleep 0.3
    done
    return 1
}

#   expect_picture EXPECTED_SCALE WHAT
expect_picture() {
    if window_matches_picture "$1"; then
        pass "$2: $COMPARISON"
    else
        fail "$2: the window differs from the image output's picture: $COMPARISON"
    fi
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

# Checks that the waiting program uses at most a fifth of a core for $1
# seconds; a wait that spins would use all of it. Only the program's own
# CPU time counts, whatever else runs beside it.
#   expect_idle SECONDS WHAT
expect_idle() {
    local pid before after hz allowed
    hz=$(getconf CLK_TCK)
    allowed=$(($1 * hz / 5))
    if ! pid=$(program_pid) || ! before=$(awk '{print $14 + $15}' "/proc/$pid/stat"); then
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

# --- virtual X servers ---------------------------------------------------------

# Starts a virtual X server with a screen of depth $2 and sets XVFB_DISPLAY
# and XVFB_PID; its display number and log go to $1.display and $1.log.
# Xvfb picks a free display number itself and writes it once it accepts
# connections. Further arguments go to Xvfb. False when it did not start.
#   launch_xvfb PATH_PREFIX DEPTH [OPTION...]
launch_xvfb() {
    local number=$1.display log=$1.log pid
    Xvfb -displayfd 3 -nolisten tcp "${@:3}" -screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x$2" \
        3>"$number" </dev/null >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        grep -q '^[0-9]' "$number" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    XVFB_PID=$pid
    if ! grep -q '^[0-9]' "$number" 2>/dev/null; then
        echo "FAIL: Xvfb did not start: $(cat "$log")"
        return 1
    fi
    XVFB_DISPLAY=:$(head -n 1 "$number")
}

# A virtual X server of the check's own, stopped when the check ends.
#   start_own_xvfb NAME DEPTH [OPTION...]
start_own_xvfb() {
    launch_xvfb "$WORK/$1" "$2" "${@:3}"
    local started=$?
    XVFB_PIDS+=("$XVFB_PID")
    [ $started = 0 ] || exit 1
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

# --- a failed initialise -------------------------------------------------------

# The run must end with "init error " and the code, exit code 1, and no
# picture file; the program's output is left in $WORK/NAME/out.
#   check_failed_open NAME EXPECTED_CODE PROGRAM VARIABLE=VALUE...
# XDG_RUNTIME_DIR is the check's folder unless an assignment says otherwise.
check_failed_open() {
    local dir=$WORK/$1
    mkdir -p "$dir"
    cp "$PARAMETERS" "$dir/"
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir" "${@:4}" \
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

# The output of check NAME holds one of the lines given.
#   expect_output_line NAME LINE...
expect_output_line() {
    local line
    for line in "${@:2}"; do
        if grep -qxF -- "$line" "$WORK/$1/out"; then
            pass "$1: \"$line\""
            return
        fi
    done
    fail "$1: no line \"$2\": $(cat "$WORK/$1/out")"
}

# A window module that cannot be loaded fails before any display is
# reached (the display named does not exist), with a line that says why.
#   check_unloadable_module NAME PROGRAM VARIABLE=VALUE...
check_unloadable_module() {
    local unused
    unused=$(unused_display_number) || unused=199
    check_failed_open "$1" -5 "$2" "DISPLAY=:$unused" "${@:3}"
    if grep -q '^cannot load the window: ' "$WORK/$1/out"; then
        pass "$1: the reason is given"
    else
        fail "$1: no line that says why the window cannot be loaded: $(cat "$WORK/$1/out")"
    fi
}
