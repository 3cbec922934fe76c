#!/bin/sh
# Builds the parameter file fuzz target into build/fuzz and runs it for the
# given number of seconds (default 60) on a work copy of fuzz/seeds.
# Exits non-zero when the target crashes or its check fails; the input that
# did it is left in build/fuzz/.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
corpus="$out/corpus"

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
    echo "fuzz/build.sh: clang++ not found" >&2
    exit 2
fi

mkdir -p "$corpus"
"$cxx" -std=c++20 -g -O1 -Wall -Wextra -Wpedantic \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$root/src" \
    "$root/fuzz/parameter_fuzz.cpp" \
    "$root/src/run/parameter_file.cpp" \
    "$root/src/model/parameters.cpp" \
    "$root/src/display/console.cpp" \
    "$root/src/display/signal_actions.cpp" \
    -o "$out/parameter_fuzz"

cp "$root"/fuzz/seeds/* "$corpus"/
exec "$out/parameter_fuzz" -max_total_time="$seconds" -max_len=20000 -timeout=5 \
    -artifact_prefix="$out/" "$corpus"
