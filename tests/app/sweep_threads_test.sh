#!/bin/sh
# A sweep that can start none of its threads ends with one line and exit
# code 1, and no table; with one job it needs no thread and runs. The
# process limit (ulimit -u) counts every process of the user, so the
# program runs as a user of its own (nobody), which only root can arrange.
#
# Usage: sweep_threads_test.sh PROGRAM PARAMETER_FILE (PROGRAM an absolute path)
set -eu

program=$1 parameters=$2

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! command -v bash >/dev/null; then
    echo "SKIP: only root (with setpriv) can run the program as a user with no other process"
    exit 77
fi
if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$program"; then
    echo "SKIP: the user nobody cannot reach $program (a folder above it is private)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
cp "$parameters" "$work/PSK1207m.txt"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The sweep with the process limit 1: the program itself.
sweep() {
    (cd "$work" && setpriv --reuid=65534 --regid=65534 --clear-groups \
        bash -c 'ulimit -u 1 && exec "$0" sweep --runs 200 --seed 1 --jobs "$1"' \
        "$program" "$1" </dev/null >"$work/out" 2>"$work/err")
}

status=0
sweep 4 || status=$?
[ "$status" -eq 1 ] || fail "--jobs 4: exit code $status: $(cat "$work/err")"
[ "$(cat "$work/err")" = "psk1207m sweep: cannot start 4 threads (try fewer --jobs)" ] ||
    fail "--jobs 4: standard error: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "--jobs 4: a table went out: $(head -c 200 "$work/out")"

status=0
sweep 1 || status=$?
[ "$status" -eq 0 ] || fail "--jobs 1: exit code $status: $(cat "$work/err")"
grep -q '^# psk1207m .* sweep, seed 1, runs 200' "$work/out" || fail "--jobs 1: no table: $(head -c 200 "$work/out")"
echo "PASS"
