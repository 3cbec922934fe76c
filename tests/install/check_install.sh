#!/bin/sh
# Installs the build tree into a fresh prefix and runs the installed program
# the way a user would: from a folder of its own that holds only a copy of
# the installed sample parameter file, with no display and no input. When
# the window is built in, the window module must be installed too, and the
# installed program must find it: with a display announced that no server is
# behind, it loads its window and fails to reach the display (init error -2)
# rather than failing to load the window (-5). The command-line parser
# module must be found as well: --version answers.
#
# Usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR VERSION [MODULE]
# MODULE is the window module's path below the prefix; none when the window
# is not built in.
set -eu

cmake=$1 build=$2 source=$3 version=$4 module=${5:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_install_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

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

# The command-line parser is a module too: an installed program with
# arguments must find it.
version_line=$("$program" --version 2>&1) ||
    fail "the installed program could not parse --version: $version_line"
[ "$version_line" = "psk1207m $version" ] || fail "--version said: $version_line"

if [ -n "$module" ]; then
    [ -f "$prefix/$module" ] || fail "$prefix/$module missing: the installed program has no window"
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
    grep -qx "init error -2" "$work/window.txt" && [ "$status" -eq 1 ] ||
        fail "the installed program did not load its window (exit $status): $(cat "$work/window.txt")"
    echo "the installed program loads its window module from $prefix/$module"
fi
echo "install complete; the installed program ran, exited 0 and wrote PSK1207m.png"
