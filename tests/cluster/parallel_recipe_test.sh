#!/usr/bin/env bash
# The GNU parallel recipe of docs/many-machines.md on this host alone: the
# hosts of its -S are replaced by ":" (this host, without SSH), everything
# else is as written. The merged shares must equal the unsharded sweep, byte
# for byte. Exit code 77 (skipped) when GNU parallel is missing (a failure
# when CI is set).
#
# Usage: parallel_recipe_test.sh PROGRAM PARAMETER_FILE
set -u

# The sweeps, small enough for a test: a fixed number of runs, and a
# stopping rule (whose shares split the points); their shares take --shard
# K/SHARES.
SWEEPS=("sweep --vary EbN0=0..3 --decision exact --runs 300 --seed 12345"
    "sweep --vary EbN0=0..9:0.5 --decision exact --errors 100 --max-runs 20000 --seed 12345")
SHARES=8
# Seconds the shares may take together.
SHARES_LIMIT=120

# shellcheck source=cluster_lib.sh
. "$(dirname "$0")/cluster_lib.sh"

need_tools parallel
begin_recipe "$1" "$2"
# GNU parallel keeps its files here rather than in the home folder.
export PARALLEL_HOME=$WORK/parallel-home

for SWEEP in "${SWEEPS[@]}"; do
    rm -f share-*.csv
    # A share that does not end in time is stopped with the rest (end_recipe).
    seq 0 $((SHARES - 1)) | timeout -k 5 "$SHARES_LIMIT" \
        parallel -j 1 -S : --basefile PSK1207m.txt --return share-{}.csv --cleanup \
        "psk1207m $SWEEP --shard {}/$SHARES > share-{}.csv" 2>parallel.err ||
        fail "GNU parallel failed ($?): $(cat parallel.err)"
    for k in $(seq 0 $((SHARES - 1))); do
        [ -s "share-$k.csv" ] || fail "share $k wrote no table: $(cat parallel.err)"
    done

    psk1207m sweep --merge share-*.csv >whole.csv 2>merge.err || fail "the merge failed: $(cat merge.err)"
    check_merged whole.csv
done
