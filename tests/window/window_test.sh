#!/usr/bin/env bash
# The window output, seen from outside: one check of it per run, so that
# the checks run side by side and a failure names its check.
#
#   window_test.sh CHECK PROGRAM WINDOW_BUILT PARAMETER_FILE SDL2_STAND_IN \
#                  OLDER_MODULE MODULE_NAME INTERFACE_VERSION DISPLAY_STATE \
#                  FIXED_PROGRAM FIXED_FOLDER INSTALLED_FOLDER PLANTED_MODULE
#
# CHECK is the name of one of the check_ functions below. WINDOW_BUILT is 1
# when PROGRAM was built with the window. PARAMETER_FILE is the sample
# parameter file (see choose_parameters). SDL2_STAND_IN is a library named
# like SDL2 that holds none of its functions (sdl2_stand_in.cpp),
# OLDER_MODULE a window module built for an older interface
# (older_window_module.cpp), MODULE_NAME the file name of the window module
# and INTERFACE_VERSION the program's window interface version.
# DISPLAY_STATE is the folder of the shared virtual X server
# (shared_display.sh); checks that need a server of another kind start
# their own.
#
# A program loads its window module only from folders fixed when it was
# built: PROGRAM from the build tree's, any copy of it from INSTALLED_FOLDER.
# FIXED_PROGRAM is the program built once more with FIXED_FOLDER fixed into
# it, a folder the checks fill with what must be refused (the checks that do
# take turns). PLANTED_MODULE is a library that says "planted module ran"
# when it is loaded (planted_module.cpp).
#
# Exit code 0 when the check passed, 1 when it failed, 77 (skipped) when the
# window is not built in or a tool is missing (a failure when CI is set).
# The check_ functions are called by name.
# shellcheck disable=SC2317
set -u
# shellcheck source=window_lib.sh
. "$(dirname "$0")/window_lib.sh"

CHECK=$1
PROGRAM=$(realpath "$2")
WINDOW_BUILT=$3
SAMPLE_FILE=$4
SDL2_STAND_IN=$5
OLDER_MODULE=$6
MODULE_NAME=$7
INTERFACE_VERSION=$8
DISPLAY_STATE=$9
FIXED_PROGRAM=${10}
FIXED_FOLDER=${11}
INSTALLED_FOLDER=${12}
PLANTED_MODULE=${13}

# --- a failed initialise, without a display or before one is reached ----------

# An unreachable display: the init error, then the way out, and nothing of
# SDL or the libraries behind it (Wayland's complaint about a missing
# XDG_RUNTIME_DIR, say).
#   expect_only_lines NAME LINE...
expect_only_lines() {
    if [ "$(cat "$WORK/$1/out")" = "$(printf '%s\n' "${@:2}")" ]; then
        pass "$1: only \"$(printf '%s|' "${@:2}")\""
    else
        fail "$1: the output is not \"$(printf '%s|' "${@:2}")\": $(cat "$WORK/$1/out")"
    fi
}

check_no_x_server() {
    local unused name="no X server behind DISPLAY"
    if unused=$(unused_display_number); then
        check_failed_open "$name" -2 "$PROGRAM" "DISPLAY=:$unused" XDG_RUNTIME_DIR=
        expect_only_lines "$name" "init error -2" \
            "psk1207m: the display :$unused cannot be reached; write the picture with --output FILE instead"
    else
        fail "no unused display number from 199 to 250"
    fi
}

check_no_wayland_server() {
    local name="no Wayland server behind WAYLAND_DISPLAY"
    check_failed_open "$name" -2 "$PROGRAM" "WAYLAND_DISPLAY=psk1207m-none"
    expect_only_lines "$name" "init error -2" \
        "psk1207m: the display psk1207m-none cannot be reached; write the picture with --output FILE instead"
}

# A copy of the program in a folder X/bin, where others may write X/lib:
# a module put in X/lib/psk1207m must never run. The copy looks only in the
# install folder; where nothing is installed there, it loads no window.
check_no_module_beside_program() {
    local name="a module beside a copy of the program"
    mkdir -p "$WORK/shared/bin" "$WORK/shared/lib/psk1207m"
    cp "$PROGRAM" "$WORK/shared/bin/psk1207m"
    cp "$PLANTED_MODULE" "$WORK/shared/lib/psk1207m/$MODULE_NAME"
    chmod 777 "$WORK/shared/lib"
    if [ -e "$INSTALLED_FOLDER/$MODULE_NAME" ]; then
        check_failed_open "$name" -2 "$WORK/shared/bin/psk1207m" "DISPLAY=:$(unused_display_number)"
    else
        check_unloadable_module "$name" "$WORK/shared/bin/psk1207m"
        expect_output_line "$name" "cannot load the window: $INSTALLED_FOLDER: No such file or directory" \
            "cannot load the window: $INSTALLED_FOLDER/$MODULE_NAME: No such file or directory"
    fi
    if grep -q "planted module ran" "$WORK/$name/out"; then
        fail "$name: the copy ran the module beside it"
    else
        pass "$name: the copy did not load it"
    fi
}

# The tests' own module folder, fixed into FIXED_PROGRAM, holding $1 (a
# file) as the window module, and only the program's user may write it.
fill_fixed_folder() {
    rm -rf "$FIXED_FOLDER"
    mkdir -p "$FIXED_FOLDER"
    chmod 755 "$FIXED_FOLDER" "$(dirname "$FIXED_FOLDER")"
    cp "$1" "$FIXED_FOLDER/$MODULE_NAME"
    chmod 644 "$FIXED_FOLDER/$MODULE_NAME"
}

check_library_that_is_no_module() {
    fill_fixed_folder "$SDL2_STAND_IN"
    check_unloadable_module "a library that is no window module in its place" "$FIXED_PROGRAM"
    expect_output_line "a library that is no window module in its place" \
        "cannot load the window: $(realpath "$FIXED_FOLDER")/$MODULE_NAME is no module of this program"
}

check_sdl2_without_functions() {
    check_unloadable_module "an SDL2 without the functions the window uses" "$PROGRAM" \
        "LD_LIBRARY_PATH=$(dirname "$SDL2_STAND_IN")"
}

# A module that exports the factory but was built for another interface:
# nothing of it may be called, and the console says exactly that, once.
check_module_of_other_interface() {
    local name="a window module built for another interface"
    fill_fixed_folder "$OLDER_MODULE"
    check_unloadable_module "$name" "$FIXED_PROGRAM"
    local expected="cannot load the window: $MODULE_NAME is built for window interface 2, this program for $INTERFACE_VERSION"
    if [ "$(cat "$WORK/$name/out")" = "$expected"$'\n'"init error -5" ]; then
        pass "$name: \"$expected\", then the init error, and nothing else"
    else
        fail "$name: the output is not \"$expected\" and \"init error -5\": $(cat "$WORK/$name/out")"
    fi
}

# A size that ends the ELF file $1 halfway into the bytes of its last
# loadable segment. Half the file is not enough: with debug sections the
# tail of a module holds no segment, and a module cut there loads.
inside_last_segment() {
    local offset size
    read -r offset size < <(readelf -lW "$1" |
        awk '$1 == "LOAD" { print $2, $5 }' | while read -r offset size; do
            echo "$((offset + size)) $((offset)) $((size))"
        done | sort -n | tail -n 1 | cut -d' ' -f2-)
    echo "$((offset + size / 2))"
}

# What the fixed folder may not hold, and the reason the line must give:
# each refused with init error -5 at once, without a hang (a fifo) or a
# crash (a module cut short maps pages beyond the end of its file). The
# program's own module there, last, is loaded: it fails only at the display.
check_module_folder_refusals() {
    local module case
    need_tools readelf
    module=$(dirname "$PROGRAM")/lib/psk1207m/$MODULE_NAME
    for case in fifo cut-short open-folder open-file; do
        fill_fixed_folder "$module"
        case $case in
        fifo)
            rm "$FIXED_FOLDER/$MODULE_NAME"
            mkfifo "$FIXED_FOLDER/$MODULE_NAME"
            ;;
        cut-short) truncate -s "$(inside_last_segment "$module")" "$FIXED_FOLDER/$MODULE_NAME" ;;
        open-folder) chmod 777 "$(dirname "$FIXED_FOLDER")" ;;
        open-file) chmod 666 "$FIXED_FOLDER/$MODULE_NAME" ;;
        esac
        check_unloadable_module "a module folder with a $case module" "$FIXED_PROGRAM"
    done
    expect_output_line "a module folder with a fifo module" \
        "cannot load the window: $(realpath "$FIXED_FOLDER")/$MODULE_NAME is not a regular file"
    grep -q "^cannot load the window: .*/$MODULE_NAME is cut short (" \
        "$WORK/a module folder with a cut-short module/out" &&
        pass "the module cut short is named so" ||
        fail "the module cut short: $(cat "$WORK/a module folder with a cut-short module/out")"
    for case in open-folder open-file; do
        grep -q "may be written by others than root and the program's owner" \
            "$WORK/a module folder with a $case module/out" &&
            pass "the $case is named for what others may write" ||
            fail "the $case: $(cat "$WORK/a module folder with a $case module/out")"
    done
    fill_fixed_folder "$module"
    check_failed_open "the program's module in the fixed folder" -2 "$FIXED_PROGRAM" \
        "DISPLAY=:$(unused_display_number)"
}

# --- a failed initialise on a server of the check's own -------------------------

# A screen of 256 palette colours: SDL has no renderer for it, so the
# window cannot be made although the display is there.
check_display_without_renderer() {
    need_tools Xvfb
    start_own_xvfb palette 8
    check_failed_open "a display without a usable renderer" -4 "$PROGRAM" "DISPLAY=$XVFB_DISPLAY"
}

# A server that is stopped accepts the connection and never answers.
check_display_not_answering() {
    need_tools Xvfb
    start_own_xvfb stopped 24
    kill -STOP "$XVFB_PID"
    check_failed_open "a display that does not answer" -2 "$PROGRAM" "DISPLAY=$XVFB_DISPLAY"
    kill -CONT "$XVFB_PID"
}

# A server that stops answering while the window is shown, and then ENTER
# on the terminal: ending the window talks to the display, and no display
# call may wait for ever. After the time limit the run ends with a line
# that says so and exit code 1.
check_display_stops_answering() {
    local name="a display that stops answering while the window is shown"
    need_tools Xvfb
    start_own_xvfb stopping 24
    start_program "$name" "$XVFB_DISPLAY" fifo
    if ! wait_for_output "$SHOWN_LINE"; then
        fail "$name: the picture is not shown: $(cat "$RUN_DIR/out" "$RUN_DIR/err")"
        wait_for_end 0
        return
    fi
    kill -STOP "$XVFB_PID"
    printf '\n' >&"$FIFO_FD"
    wait_for_end 15
    kill -CONT "$XVFB_PID"
    local said="the display has not answered for 5 seconds: the run ends"
    if [ "$RUN_RC" = 1 ] && grep -qxF "$said" "$RUN_DIR/out"; then
        pass "$name: \"$said\", exit code 1"
    else
        fail "$name: exit code $RUN_RC, expected 1 and \"$said\": $(cat "$RUN_DIR/out")"
    fi
}

# A server that ends when its last client leaves. A bare server started for
# this program alone, with no other client, starts afresh at that moment
# instead, which drops the connections made meanwhile; ending makes the
# same moment certain to show. Reaching the display within a time limit
# must not leave the server without a client before the window is there.
check_display_ending_with_last_client() {
    local name="a display that ends with its last client"
    need_tools Xvfb
    start_own_xvfb ending 24 -terminate
    start_program "$name" "$XVFB_DISPLAY" fifo
    if wait_for_output "$SHOWN_LINE"; then
        pass "$name: the picture is shown"
        printf '\n' >&"$FIFO_FD"
        expect_clean_end "$name: a line on the terminal"
    else
        fail "$name: the picture is not shown: $(cat "$RUN_DIR/out" "$RUN_DIR/err")"
        wait_for_end 0
    fi
}

# --- the picture in the window --------------------------------------------------

check_picture_and_resize() {
    on_shared_display
    make_reference reference "$PARAMETERS" || return
    start_window_run "Return in the window" fifo || return
    expect_picture "$SCREEN_SCALE" "the window shows the image output's picture"
    expect_idle 2 "waiting"
    # Smaller than twice the picture: back to scale 1, with a margin.
    DISPLAY=$XDISPLAY xdotool windowsize --sync "$WINDOW" 1000 700
    expect_picture 1 "after a resize"
    end_with_key Return "Return in the window"
}

# The renderer used where no accelerated one can be had.
check_software_renderer() {
    on_shared_display
    make_reference reference "$PARAMETERS" || return
    start_window_run "the software renderer" fifo SDL_RENDER_DRIVER=software || return
    expect_picture "$SCREEN_SCALE" "the software renderer shows the image output's picture"
    end_with_key Return "Return with the software renderer"
}

# The window draws with SDL's software renderer whatever the display
# offers: no GL library or driver is loaded, whose failures under resource
# limits crash the process instead of failing a call.
check_no_gl_driver() {
    local pid gl
    on_shared_display
    start_window_run "a window without GL" fifo || return
    if pid=$(program_pid); then
        gl=$(awk '{print $6}' "/proc/$pid/maps" | grep -E '/lib(GL|GLX|EGL|OpenGL)[^/]*\.so|_dri\.so' | sort -u)
        if [ -z "$gl" ]; then
            pass "a window without GL: no GL library loaded"
        else
            fail "a window without GL: loaded $(echo "$gl" | tr '\n' ' ')"
        fi
    else
        fail "a window without GL: no process id"
    fi
    end_with_key Return "Return in a window without GL"
}

# Tight limits of the address space, where a GL driver crashed (SIGSEGV,
# a double free) or printed its own errors: the window shows the picture
# and a line ends the run, or the start fails with init error -4, and
# nothing else is printed.
check_address_space_limits() {
    local limit dir rc
    need_tools Xvfb
    if ldd "$PROGRAM" | grep -q 'lib[almt]san'; then
        # A sanitizer's shadow memory alone is larger than every limit here.
        echo "SKIP: the program is built with a sanitizer"
        exit 77
    fi
    start_own_xvfb limits 24
    for limit in 60000 150000 250000 400000; do
        dir=$WORK/limit-$limit
        mkdir -p "$dir"
        cp "$PARAMETERS" "$dir/"
        (cd "$dir" && ulimit -v "$limit" && echo |
            env -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY" XDG_RUNTIME_DIR="$dir" \
                timeout "$RUN_LIMIT" "$PROGRAM" >"$dir/out" 2>&1)
        rc=$?
        if { [ $rc = 0 ] && [ "$(cat "$dir/out")" = "$SHOWN_LINE" ]; } ||
            { [ $rc = 1 ] && [ "$(cat "$dir/out")" = "init error -4" ]; }; then
            pass "ulimit -v $limit: $(head -n 1 "$dir/out"), exit code $rc"
        else
            fail "ulimit -v $limit: exit code $rc: $(head -c 300 "$dir/out")"
        fi
    done
}

# Few processes for the user (ulimit -u), where the window froze at its
# first frame: the display's time limit or the window's start may find no
# process or thread to start, and the run must still show the picture or
# fail with init error -4, in time. The limit counts every process of the
# user, so the program runs as a user of its own (nobody), which only root
# can arrange.
check_process_limits() {
    local limit dir rc
    need_tools Xvfb setpriv
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: only root can run the program as a user with no other process"
        exit 77
    fi
    # That user must reach the build tree, which a checkout in a private
    # folder (mktemp -d makes one) does not allow.
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$PROGRAM"; then
        echo "SKIP: the user nobody cannot reach $PROGRAM (a folder above it is private)"
        exit 77
    fi
    start_own_xvfb processes 24
    for limit in 3 4 6; do
        dir=$WORK/processes-$limit
        mkdir -p "$dir"
        cp "$PARAMETERS" "$dir/"
        chmod 755 "$WORK"
        chmod 777 "$dir"
        (cd "$dir" && echo | setpriv --reuid=65534 --regid=65534 --clear-groups \
            bash -c 'ulimit -u "$1" && exec env -u WAYLAND_DISPLAY DISPLAY="$2" XDG_RUNTIME_DIR="$3" timeout "$4" "$5"' \
            - "$limit" "$XVFB_DISPLAY" "$dir" "$RUN_LIMIT" "$PROGRAM" >"$dir/out" 2>&1)
        rc=$?
        if { [ $rc = 0 ] && [ "$(cat "$dir/out")" = "$SHOWN_LINE" ]; } ||
            { [ $rc = 1 ] && [ "$(cat "$dir/out")" = "init error -4" ]; }; then
            pass "ulimit -u $limit: $(head -n 1 "$dir/out"), exit code $rc"
        else
            fail "ulimit -u $limit: exit code $rc: $(head -c 300 "$dir/out")"
        fi
    done
}

# --- what ends the run and what does not ----------------------------------------

check_keypad_enter() {
    on_shared_display
    start_window_run "keypad Enter in the window" fifo || return
    end_with_key KP_Enter "keypad Enter in the window"
}

check_line_on_terminal() {
    on_shared_display
    start_window_run "a line on the terminal" fifo || return
    printf 'typed before ENTER' >&"$FIFO_FD"
    press space
    sleep 1
    if running; then
        pass "a part of a line and another key in the window do not end the run"
    else
        fail "the run ended before the line was complete"
    fi
    printf '\n' >&"$FIFO_FD"
    expect_clean_end "a line on the terminal"
}

check_closing() {
    on_shared_display
    start_window_run "the window closed" null || return
    sleep 1
    if running; then
        pass "the end of the input does not end the run"
        # With the input ended, the wait has no timeout left: nothing at all
        # should happen while nothing happens.
        expect_idle 1 "waiting after the end of the input"
    else
        fail "the run ended with the input"
    fi
    window_events close
    expect_clean_end "closing the window"
}

# --- exploring with keys ----------------------------------------------------------

check_explore_keys() {
    local start
    on_shared_display
    start=$(value_of_line 61 "$PARAMETERS")
    with_value 61 $((start + 3)) "$WORK/moved.txt" "$PARAMETERS"
    start_window_run "exploring the window start" fifo || return
    expect_title "psk1207m - PhaseMode $(value_of_line 20 "$PARAMETERS")"
    # Up from the first field wraps to the last row, the channel's phase
    # noise, and on up past the channel's fields and EsN0 to the receiver
    # noise, whose values begin with off and -10; Down back to the fields.
    press Up
    expect_title "psk1207m - PhaseNoise 0"
    press Up Up Up Up Up Up
    expect_title "psk1207m - EbN0 off"
    press Right
    expect_title "psk1207m - EbN0 -10"
    press Left
    expect_title "psk1207m - EbN0 off"
    press Down Down Down Down Down Down Down Down Down Down Down Down Down
    expect_title "psk1207m - WindowStart $start"
    press Right Right Right
    if expect_title "psk1207m - WindowStart $((start + 3))" && make_reference moved "$WORK/moved.txt"; then
        expect_picture "$SCREEN_SCALE" "Down x6, Right x3 show the picture of WindowStart + 3"
    fi
    # Page Down and Page Up: ten steps at a time, stopping at the ends.
    press Next
    expect_title "psk1207m - WindowStart $((start + 13 > 35 ? 35 : start + 13))"
    press Prior Prior Prior Prior
    expect_title "psk1207m - WindowStart 0"
    press Next
    expect_title "psk1207m - WindowStart 10"
    # PhaseLevels: to the lowest and past it, then 2 -> 4 -> 8 -> 8.
    press Up Up Up Up
    press Left Left Left
    expect_title "psk1207m - PhaseLevels 2"
    press Right
    expect_title "psk1207m - PhaseLevels 4"
    press Right Right
    expect_title "psk1207m - PhaseLevels 8"
    # X explains the run's errors on the console and in the strip; the
    # title and the run stay.
    press x
    if wait_for_output "seed " && grep -qE '^seed [0-9]+: ([0-9]+ errors?, mended: rx noise=|no errors to explain)' "$RUN_DIR/out"; then
        pass "X says why the errors happened: $(grep -E '^seed [0-9]+: ' "$RUN_DIR/out")"
    else
        fail "X gave no explanation line: $(cat "$RUN_DIR/out")"
    fi
    expect_title "psk1207m - PhaseLevels 8"
    end_with_key Return "Return after exploring"
}

# A digest of the window's picture and one of its strip, as "PICTURE STRIP".
window_parts() {
    DISPLAY=$XDISPLAY xwd -id "$WINDOW" -silent >"$WORK/parts.xwd" &&
        python3 - "$HERE" "$WORK/parts.xwd" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[1])
from compare_picture import CONTENT_HEIGHT, PICTURE_HEIGHT, PICTURE_WIDTH, Shot
shot = Shot(sys.argv[2])
scale = min(shot.width // PICTURE_WIDTH, shot.height // CONTENT_HEIGHT)
top = (shot.height - CONTENT_HEIGHT * scale) // 2
def digest(first, last):
    rows = shot.pixels[(top + first * scale) * shot.bytes_per_line:(top + last * scale) * shot.bytes_per_line]
    return hashlib.sha256(rows).hexdigest()[:16]
print(digest(0, PICTURE_HEIGHT), digest(PICTURE_HEIGHT, CONTENT_HEIGHT))
PY
}

# Waits up to 3 s for the window's parts to differ from $1 (or, with
# "same", to equal it); sets PARTS to what they are then.
#   await_parts PARTS [same]
await_parts() {
    local tries=15
    while [ $tries -gt 0 ]; do
        PARTS=$(window_parts) || return 1
        if [ "${2:-}" = same ]; then [ "$PARTS" = "$1" ] && return 0; else [ "$PARTS" != "$1" ] && return 0; fi
        tries=$((tries - 1))
        sleep 0.2
    done
    return 1
}

# The mouse resting on a mark of the picture: the strip says what it is
# while the picture stays as it is, and the mouse on nothing gives the
# strip of before again. In the clean run of the parameters all 36
# phase-plane points lie on pixel (130, 362), the spectrum's of subcarrier
# 3 in frame 2 on (242, 215).
check_pointer_on_marks() {
    local before pointed=""
    on_shared_display
    start_window_run "pointing at marks" fifo || return
    before=$(window_parts) || { fail "no dump of the window"; end_with_key Return "Return"; return; }
    window_events point 130 362
    if await_parts "$before"; then
        pointed=$PARTS
        [ "${pointed% *}" = "${before% *}" ] && pass "the mouse on the phase plane changes the strip alone" ||
            fail "the mouse on the phase plane changes the picture: $before -> $pointed"
    else
        fail "the mouse on the phase plane's 36 points leaves the strip as it was"
    fi
    window_events point 242 215
    await_parts "$pointed" && [ "${PARTS% *}" = "${before% *}" ] && pass "another mark, another strip" ||
        fail "the mouse on a spectrum point shows what it showed on the phase plane: $PARTS"
    window_events point 5 5
    await_parts "$before" same && pass "the mouse on the margin gives the strip of before" ||
        fail "the mouse on the margin leaves the strip at $PARTS, not $before"
    end_with_key Return "Return after pointing"
}

# True when the saved picture $1 carries PhaseLevels 8, WindowStart $2, a
# seed and the program's name in its text chunks.
saved_picture_carries() {
    python3 - "$1" "$2" <<'PY'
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
}

# S twice: two numbered pictures; W writes the values into the file, and
# not over a file that changed on disk, which R then reads again.
check_save_and_write() {
    local start n
    on_shared_display
    start=$(value_of_line 61 "$PARAMETERS")
    start_window_run "saving and writing" fifo || return
    press Down Down Down Down Down Down Right Right Right
    expect_title "psk1207m - WindowStart $((start + 3))"
    press Up Up Up Up Left Left Left Right Right Right
    expect_title "psk1207m - PhaseLevels 8"

    press s
    wait_for_output "picture saved to PSK1207m-1.png" || fail "no line for the first saved picture"
    press S
    wait_for_output "picture saved to PSK1207m-2.png" || fail "no line for the second saved picture"
    press w
    if wait_for_output "parameters written to PSK1207m.txt"; then
        with_value 33 8 "$WORK/expected.txt" "$PARAMETERS"
        with_value 61 $((start + 3)) "$WORK/expected2.txt" "$WORK/expected.txt"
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
    # R: the file's values again (PhaseLevels 8, as W wrote it), the
    # selection kept.
    press r
    wait_for_output "parameters read again from PSK1207m.txt, seed" ||
        fail "no line that R read the file again: $(tail -n 1 "$RUN_DIR/out")"
    expect_title "psk1207m - PhaseLevels 8"
    for n in 1 2; do
        if saved_picture_carries "$RUN_DIR/PSK1207m-$n.png" "$((start + 3))"; then
            pass "PSK1207m-$n.png carries the current parameters"
        else
            fail "PSK1207m-$n.png lacks the current parameters"
        fi
    done
    end_with_key Return "Return after saving and writing"
}

# With a seed and random draws: a change and the change back give the first
# picture again; Space draws with the next seed; the receiver noise's row
# draws what --ebn0 draws.
check_seeded_exploration() {
    local n=0 line
    on_shared_display
    printf '%s\r\n' 3 1 8 1 0 45 12 7 9 4 >"$WORK/values"
    write_parameter_file "$WORK/noisy.txt"
    for line in 20 26 33 43 52 56 61 70 76 85; do
        n=$((n + 1))
        with_value "$line" "$(sed -n "${n}p" "$WORK/values" | tr -d '\r')" "$WORK/next.txt" "$WORK/noisy.txt"
        mv "$WORK/next.txt" "$WORK/noisy.txt"
    done
    mkdir -p "$WORK/seeded"
    cp "$WORK/noisy.txt" "$WORK/seeded/PSK1207m.txt"
    PROGRAM_ARGS=(--seed 4242)
    start_window_run "seeded" fifo || return
    press Down Down Down Down Down Right
    expect_title "psk1207m - NoiseLevel 46"
    press Left
    expect_title "psk1207m - NoiseLevel 45"
    if make_reference seeded-reference "$WORK/noisy.txt" --seed 4242; then
        expect_picture "$SCREEN_SCALE" "a change and the change back show the first picture again"
    fi
    press space
    if make_reference next-seed-reference "$WORK/noisy.txt" --seed 4243; then
        sleep 0.3
        expect_picture "$SCREEN_SCALE" "Space draws the picture of the next seed"
    fi
    # The receiver noise from its row: the image output of --ebn0 with that seed.
    press Down Down Down Down Down Right
    expect_title "psk1207m - EbN0 -10"
    if make_reference ebn0-reference "$WORK/noisy.txt" --seed 4243 --ebn0 -10; then
        expect_picture "$SCREEN_SCALE" "EbN0 -10 shows the picture of --ebn0 -10 with the same seed"
    fi
    end_with_key Return "Return after a seeded exploration"
}

# --- hostile starts: closed standard descriptors, endless input -----------------

# The display connection must not take the number of a closed descriptor.
check_stdin_closed() {
    on_shared_display
    start_window_run "standard input closed" closed || return
    end_with_key Return "Return with standard input closed"
}

# Nothing on the console to wait for: the visible window says the picture
# is shown.
check_stdout_closed() {
    on_shared_display
    OUTPUT_CLOSED=1 start_program "standard output closed" "$XDISPLAY" null
    if find_window; then
        end_with_key Return "Return with standard output closed"
    else
        fail "standard output closed: no visible window titled psk1207m - ... of the program"
        wait_for_end 0
    fi
}

check_endless_input() {
    on_shared_display
    start_window_run "endless input without line end" zero || return
    end_with_key Return "Return with endless input"
}

# --- the documentation's screenshot ------------------------------------------------

# docs/window-exploring.png is what tools/window_screenshot.py makes of the
# keys its caption names, so a strip that changes leaves no stale picture.
check_docs_screenshot() {
    need_tools Xvfb xdotool xwd python3
    local root
    root=$(realpath "$HERE/../..")
    if ! python3 "$root/tools/window_screenshot.py" "$PROGRAM" "$WORK/exploring.png" \
        Down Down Down Down Down Down Right Right Right >"$WORK/screenshot.out" 2>&1; then
        fail "tools/window_screenshot.py failed: $(cat "$WORK/screenshot.out")"
    elif cmp -s "$WORK/exploring.png" "$root/docs/window-exploring.png"; then
        pass "docs/window-exploring.png is the window after Down x6, Right x3"
    else
        fail "docs/window-exploring.png is stale: draw it again with tools/window_screenshot.py (docs/exploring.md)"
    fi
}

# --- which check, and what it needs -------------------------------------------------

if ! declare -F "check_$CHECK" >/dev/null; then
    echo "FAIL: no check named \"$CHECK\""
    exit 1
fi
need_window "$WINDOW_BUILT"
for file in "$SDL2_STAND_IN" "$OLDER_MODULE" "$PLANTED_MODULE" "$FIXED_PROGRAM"; do
    if [ ! -f "$file" ] || [ -z "$MODULE_NAME" ]; then
        echo "FAIL: no stand-in library \"$file\" or no module name (\"$MODULE_NAME\")"
        exit 1
    fi
done
begin_check
choose_parameters "$SAMPLE_FILE"
"check_$CHECK"
exit $FAILED
