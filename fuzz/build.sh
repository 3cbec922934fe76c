#!/bin/sh
# Builds the fuzz targets with the fuzz preset (clang, libFuzzer, with
# AddressSanitizer and UndefinedBehaviorSanitizer) into build/fuzz and runs
# them for the given number of seconds in all (default 60): the parameter
# file's parser for two thirds of it on a work copy of fuzz/seeds, the sweep
# table's parser (the input of `sweep --merge`) for the rest on a copy of
# fuzz/table_seeds. Exits non-zero when a target crashes or its check
# fails; the input that did it is left in build/fuzz/.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
cd "$root"

cmake --preset fuzz --fresh >/dev/null
cmake --build --preset fuzz

mkdir -p "$out/corpus" "$out/table_corpus"
cp "$root"/fuzz/seeds/* "$out/corpus"/
cp "$root"/fuzz/table_seeds/* "$out/table_corpus"/
parameter_seconds=$((seconds * 2 / 3))
"$out/fuzz/psk_parameter_fuzz" -max_total_time="$parameter_seconds" -max_len=20000 -timeout=5 \
    -artifact_prefix="$out/" "$out/corpus"
exec "$out/fuzz/psk_table_fuzz" -max_total_time="$((seconds - parameter_seconds))" -max_len=20000 \
    -timeout=5 -artifact_prefix="$out/table-" "$out/table_corpus"
