#!/bin/bash
# The model's results in the browser page's build equal the program's: the
# digests of run_digests.cpp, built with the web preset (emscripten, the
# page's model library) and run under node, against the same tool built
# with the program.
#
#   digests_test.sh SOURCE_DIR WORK_DIR NATIVE_TOOL
#
# Skipped (exit code 77) when emscripten or node is missing; with CI set
# that is a failure instead (tools/install-dependencies --tests installs them).
set -eu
source_dir=$1
work=$2
native=$3

# shellcheck source=../support/needed_tools.sh
. "$(dirname "$0")/../support/needed_tools.sh"
need_tools emcc node

mkdir -p "$work"
cd "$source_dir"
cmake --preset web -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
NODE_PATH=/usr/share/nodejs cmake --build "$work/build" --target psk_run_digests >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
"$native" >"$work/native.txt"
node "$work/build/tests/wasm/psk_run_digests.js" >"$work/wasm.txt"
lines=$(wc -l <"$work/native.txt")
[ "$lines" -gt 4000 ] || { echo "the program's build printed only $lines digests"; exit 1; }
if ! cmp -s "$work/native.txt" "$work/wasm.txt"; then
    echo "the WebAssembly build's runs differ from the program's in $(diff "$work/native.txt" "$work/wasm.txt" | grep -c '^<') of $lines:"
    echo "(fields PhaseMode..EchoExtraDelay, EbN0 in tenths, seed, digest: program, then page)"
    diff "$work/native.txt" "$work/wasm.txt" | head -20
    exit 1
fi
echo "$lines runs alike to the last bit"
