#!/bin/sh
# A run without a window loads nothing but the C and C++ runtime, libpng and
# zlib: not SDL2, none of the libraries behind it, not the window module.
# The dynamic loader itself reports every file it loads (LD_DEBUG=files), so
# a library linked into the program and one loaded later with dlopen both
# show.
#
# Usage: headless_libraries_test.sh PROGRAM PARAMETER_FILE
set -eu

program=$1 parameters=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_headless.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cp "$parameters" "$work/PSK1207m.txt"
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" \
    "$program" </dev/null >"$work/out" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the headless run exited with $status: $(cat "$work/out")"
[ -s "$work/PSK1207m.png" ] || fail "the headless run wrote no picture"

loaded=$(sed -n 's/^ *[0-9]*:[[:space:]]*file=\([^ ]*\) .*/\1/p' "$work"/loader.* | sort -u)
[ -n "$loaded" ] || fail "the dynamic loader reported no file at all: is LD_DEBUG ignored here?"
unexpected=
for file in $loaded; do
    case ${file##*/} in
    libc.so.* | libm.so.* | libpng16.so.* | libz.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux*) ;;
    # The runtimes of a sanitizer build.
    libasan.so.* | libubsan.so.*) ;;
    *) unexpected="$unexpected $file" ;;
    esac
done
[ -z "$unexpected" ] || fail "the headless run loaded$unexpected"
echo "the headless run loaded only:" $loaded
