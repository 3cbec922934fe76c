#!/bin/sh
# Installs the build tree as configured, staged below a fresh folder
# (DESTDIR), and runs the installed program the way a user would: from a
# folder of its own that holds only a copy of the installed sample
# parameter file, with no display and no input. When the window is built
# in, the window module must be installed too, in the one folder the
# installed program loads it from: the configured prefix's, fixed when the
# program was built. Staged, the program cannot load the module there (it
# never looks below DESTDIR), so with a display announced that no server
# is behind it must name that folder in its reason for init error -5; where
# the module is really installed there, it loads it and fails to reach the
# display (init error -2) instead. An install into another prefix than the
# configured one says that the program will not find its window there.
#
# Usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR VERSION PREFIX [MODULE]
# PREFIX is the configured install prefix, MODULE the window module's
# absolute path as configured; none when the window is not built in.
set -eu

cmake=$1 build=$2 source=$3 version=$4 configured=$5 module=${6:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_install_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
prefix=$stage$configured

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR=$stage "$cmake" --install "$build" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
if grep -q "loads its window module only from" "$work/install.log"; then
    fail "the install into the configured prefix warned: $(cat "$work/install.log")"
fi

program=$prefix/bin/psk1207m
manual=$prefix/share/man/man1/psk1207m.1
doc=$prefix/share/doc/psk1207m

[ -x "$program" ] || fail "$program missing or not executable"
[ -s "$manual" ] || fail "$manual missing"
# The page must be the configured one, carrying the project's version.
grep -q '@PROJECT_VERSION@' "$manual" && fail "$manual was installed unconfigured"
head -n 1 "$manual" | grep -qF "psk1207m $version" || fail "$manual does not name version $version"
# Byte for byte: the reader depends on the CR LF line ends of the sample.
cmp -s "$doc/PSK1207m.txt" "$source/PSK1207m.txt" || fail "$doc/PSK1207m.txt differs from the sample"
cmp -s "$doc/README.md" "$source/README.md" || fail "$doc/README.md differs from the README"
# The picture the README shows, at the path the README gives.
for picture in sample-picture.png window-exploring.png; do
    cmp -s "$doc/docs/$picture" "$source/docs/$picture" ||
        fail "$doc/docs/$picture missing: the installed README would show no picture"
done

run=$work/run
mkdir "$run"
cp "$doc/PSK1207m.txt" "$run/"
status=0
(cd "$run" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" </dev/null >"$work/console.txt" 2>&1) ||
    status=$?
[ "$status" -eq 0 ] || { cat "$work/console.txt" >&2; fail "installed program exited with $status"; }
# A PNG starts with the bytes 0x89 'P' 'N' 'G'.
[ "$(head -c 4 "$run/PSK1207m.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e47 ] ||
    fail "no PNG written to $run/PSK1207m.png"
grep -qF "picture written to PSK1207m.png, press ENTER to end" "$work/console.txt" ||
    fail "unexpected console output: $(cat "$work/console.txt")"

# Started in a folder without a parameter file, the installed program
# keeps its console line and names the installed sample on standard error.
empty=$work/empty
mkdir "$empty"
status=0
(cd "$empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" --no-wait </dev/null \
    >"$work/empty.out" 2>"$work/empty.err") || status=$?
sample="$(cd "$doc" && pwd -P)/PSK1207m.txt"
[ "$status" -eq 1 ] && [ "$(cat "$work/empty.out")" = "file PSK1207m.txt not found" ] &&
    grep -qxF "psk1207m: a sample parameter file is $sample (copy it here, or name a file with --params FILE)" \
        "$work/empty.err" ||
    fail "in an empty folder (exit $status): $(cat "$work/empty.out" "$work/empty.err")"

# Options are parsed by the program itself: the installed program answers.
version_line=$("$program" --version 2>&1) ||
    fail "the installed program could not parse --version: $version_line"
[ "$version_line" = "psk1207m $version" ] || fail "--version said: $version_line"

if [ -n "$module" ]; then
    [ -f "$stage$module" ] || fail "$stage$module missing: the installed program has no window"
    display=
    for n in $(seq 199 250); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            display=:$n
            break
        fi
    done
    [ -n "$display" ] || fail "no unused display number from 199 to 250"
    status=0
    (cd "$run" && env -u WAYLAND_DISPLAY DISPLAY="$display" XDG_RUNTIME_DIR="$run" \
        "$program" </dev/null >"$work/window.txt" 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "the installed program's window: exit $status: $(cat "$work/window.txt")"
    if [ -f "$module" ]; then
        grep -qx "init error -2" "$work/window.txt" ||
            fail "the installed program did not load $module: $(cat "$work/window.txt")"
        echo "the installed program loads its window module from $module"
    else
        # The path named is the module's or the first of its folders missing.
        named=$(sed -n 's/^cannot load the window: \(.*\): No such file or directory$/\1/p' "$work/window.txt")
        case $named in
        "") fail "the installed program names no missing module: $(cat "$work/window.txt")" ;;
        esac
        case $module in
        "$named" | "$named"/*) ;;
        *) fail "the installed program does not look for $module: $(cat "$work/window.txt")" ;;
        esac
        grep -qx "init error -5" "$work/window.txt" || fail "no init error -5: $(cat "$work/window.txt")"
        echo "the installed program looks for its window module in $module, where the install put it"
    fi
    "$cmake" --install "$build" --prefix "$work/elsewhere" >"$work/elsewhere.log" 2>&1 ||
        { cat "$work/elsewhere.log" >&2; fail "cmake --install --prefix failed"; }
    grep -q "loads its window module only from $(dirname "$module")" "$work/elsewhere.log" ||
        fail "an install into another prefix did not warn: $(cat "$work/elsewhere.log")"
fi
echo "install complete; the installed program ran, exited 0 and wrote PSK1207m.png"
