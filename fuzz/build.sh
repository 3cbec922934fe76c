#!/bin/sh
# Builds the fuzz targets into build/fuzz and runs them for the given number
# of seconds in all (default 60): the parameter file reader for two thirds
# of it on a work copy of fuzz/seeds, the sweep table reader (the input of
# `sweep --merge`) for the rest on a copy of fuzz/table_seeds. Exits
# non-zero when a target crashes or its check fails; the input that did it
# is left in build/fuzz/.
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

flags="-std=c++20 -g -O1 -Wall -Wextra -Wpedantic -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"

mkdir -p "$corpus" "$out/table_corpus"
"$cxx" -std=c++20 -g -O1 -Wall -Wextra -Wpedantic \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$root/src" \
    "$root/fuzz/parameter_fuzz.cpp" \
    "$root/src/run/parameter_file.cpp" \
    "$root/src/model/parameters.cpp" \
    "$root/src/display/console.cpp" \
    "$root/src/display/signal_actions.cpp" \
    -o "$out/parameter_fuzz"

# shellcheck disable=SC2086
"$cxx" $flags -DPSK_VERSION='"fuzz"' -I "$root/src" \
    "$root/fuzz/table_fuzz.cpp" \
    "$root/src/sweep/sweep_table.cpp" \
    "$root/src/model/parameters.cpp" \
    -o "$out/table_fuzz"

cp "$root"/fuzz/seeds/* "$corpus"/
cp "$root"/fuzz/table_seeds/* "$out/table_corpus"/
parameter_seconds=$((seconds * 2 / 3))
"$out/parameter_fuzz" -max_total_time="$parameter_seconds" -max_len=20000 -timeout=5 \
    -artifact_prefix="$out/" "$corpus"
exec "$out/table_fuzz" -max_total_time="$((seconds - parameter_seconds))" -max_len=20000 \
    -timeout=5 -artifact_prefix="$out/table-" "$out/table_corpus"
