#!/bin/sh
# Every lane path writes the scalar path's tables byte for byte: sweeps of
# several configurations, grids, decisions (and several at once, with
# their losses, also with a stopping rule), per-subcarrier rows, stopping
# rules, the JSON tables' error seeds, shares and their merge, with
# PSK1207M_LANES naming the path (a path wider than the processor's is cut
# to the widest it has).
#   lane_paths_tables.sh PROGRAM SAMPLE_FILE
set -eu
program=$1
sample=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/psk_lanes.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
sed -e '20s/^1/3/' -e '43s/^0/1/' -e '56s/^0/40/' -e '76s/^0/8/' "$sample" >noisy.txt
sed -e '20s/^1/3/' -e '43s/^0/1/' "$sample" >random.txt
cp "$sample" sample.txt

sweeps() {
    out=$1
    mkdir "$out"
    n=0
    for f in sample.txt noisy.txt random.txt; do
        for args in "--runs 700 --seed 7" \
                    "--runs 300 --seed 3 --vary PhaseLevels=2..8 --decision exact" \
                    "--runs 300 --seed 9 --vary EbN0=0..12:4 --format json" \
                    "--runs 200 --seed 5 --vary WindowStart=0..35:7 --vary EchoGain=0,9 --by-subcarrier" \
                    "--runs 333 --seed 11 --vary NoiseLevel=0,99 --ebn0 6 --jobs 3" \
                    "--runs 250 --seed 13 --vary EbN0=0..12:6 --decision nearest,quantised,exact --by-subcarrier" \
                    "--errors 40 --max-runs 700 --seed 4 --vary EbN0=0..12:6 --by-subcarrier --jobs 3" \
                    "--errors 30 --max-runs 400 --min-runs 100 --seed 6 --vary NoiseLevel=0,60 --decision nearest" \
                    "--errors 30 --max-runs 640 --seed 12 --vary EbN0=0..9:3 --decision exact,quantised" \
                    "--runs 400 --seed 13 --vary NoiseLevel=0,40 --by-subcarrier --format json --keep-error-seeds 5 --decision nearest,quantised" \
                    "--errors 30 --max-runs 640 --seed 2 --vary NoiseLevel=20,60 --format json --keep-error-seeds 4 --jobs 3"; do
            n=$((n + 1))
            # shellcheck disable=SC2086
            "$program" sweep --params "$f" $args >"$out/$n.txt" 2>/dev/null
        done
        for k in 0 1 2; do
            "$program" sweep --params "$f" --runs 500 --seed 2 --vary EbN0=-10..40:10 \
                --shard "$k/3" --format json >"$out/share$k.json" 2>/dev/null
        done
        "$program" sweep --merge "$out/share0.json" "$out/share1.json" "$out/share2.json" \
            >"$out/merged-$f.csv" 2>/dev/null
        "$program" sweep --merge "$out/share0.json" "$out/share1.json" "$out/share2.json" \
            --format json >"$out/merged-$f.json" 2>/dev/null
        # Several rules on the same runs, and their losses.
        "$program" sweep --params "$f" --runs 640 --seed 4 --vary EbN0=0..12:2 \
            --decision quantised,exact,nearest --loss "$out/loss-$f.json" \
            >"$out/rules-$f.csv" 2>/dev/null
        # With a stopping rule the shares split the points.
        for k in 0 1; do
            "$program" sweep --params "$f" --errors 25 --max-runs 300 --seed 8 --vary EbN0=0..9:3 \
                --shard "$k/2" >"$out/stopping$k.csv" 2>/dev/null
        done
        "$program" sweep --merge "$out/stopping0.csv" "$out/stopping1.csv" \
            >"$out/stopping-merged-$f.csv" 2>/dev/null
        rm "$out/stopping0.csv" "$out/stopping1.csv"
    done
}

# --verbose names the path each setting takes: the one named, or the
# processor's widest where it lacks the one named.
said() {
    lanes=$1
    shift
    PSK1207M_LANES=$lanes "$program" sweep --params sample.txt --runs 1 --seed 1 --verbose "$@" 2>&1 >/dev/null
}
rank() { case $1 in scalar) echo 0 ;; sse2) echo 1 ;; avx2) echo 2 ;; avx512) echo 3 ;; esac; }
widest=$("$program" sweep --params sample.txt --runs 1 --seed 1 --verbose 2>&1 >/dev/null |
    sed -n 's/.* in the \([a-z0-9]*\) lanes$/\1/p')
[ -n "$widest" ] || { echo "--verbose names no lanes without PSK1207M_LANES" >&2; exit 1; }
[ "$(said scalar)" = "psk1207m sweep: the runs go one at a time (the scalar path)" ] ||
    { echo "PSK1207M_LANES=scalar: $(said scalar)" >&2; exit 1; }
for path in sse2 avx2 avx512; do
    expected=$path
    [ "$(rank "$path")" -le "$(rank "$widest")" ] || expected=$widest
    case $(said "$path") in
        *" in the $expected lanes") ;;
        *) echo "PSK1207M_LANES=$path: $(said "$path")" >&2; exit 1 ;;
    esac
done
# A point with a channel field on runs on the scalar path, and says so.
case $(said sse2 --vary FrequencyOffset=0,0.5) in
    *"1 of 2 points run one at a time on the scalar path"*) ;;
    *) echo "no word of the channel's points on the scalar path" >&2; exit 1 ;;
esac

PSK1207M_LANES=scalar sweeps scalar
for path in sse2 avx2 avx512; do
    PSK1207M_LANES=$path sweeps "$path"
    if ! diff -r scalar "$path" >/dev/null; then
        echo "the $path path's tables differ from the scalar path's:" >&2
        diff -r scalar "$path" | head -20 >&2
        exit 1
    fi
done
echo "every path wrote the scalar path's $(ls scalar | wc -l) tables"
