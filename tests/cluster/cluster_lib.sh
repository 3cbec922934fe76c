# shellcheck shell=bash
# Shared pieces of the tests of the recipes in docs/many-machines.md,
# sourced by slurm_recipe_test.sh and parallel_recipe_test.sh. A recipe runs
# in a scratch folder that holds the parameter file and a bin/ folder whose
# psk1207m is the program under test, first on PATH: the recipes name the
# program as a user would, by name. Its merged table must equal the table of
# the same sweep run directly, unsharded, byte for byte.
#
# The sourcing script sets SWEEP (the sweep's arguments, without --shard)
# and SHARES, and calls begin_recipe PROGRAM PARAMETER_FILE.

# --- results -----------------------------------------------------------------

# shellcheck source=../support/needed_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/needed_tools.sh"

fail() {
    echo "FAIL: $*"
    exit 1
}

# --- the scratch folder ------------------------------------------------------

WORK=
# What the sourcing script stops before the scratch folder goes (a function
# name; may be empty).
STOP_STARTED=

# Processes whose current folder lies in the scratch folder (once this
# script has left it): shares of a recipe still running (a Slurm job's step
# daemon and its script run there too). Prints their PIDs.
processes_in_work() {
    local dir pid cwd
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        cwd=$(readlink "$dir/cwd" 2>/dev/null) || continue
        case $cwd in "$WORK" | "$WORK"/*) echo "$pid" ;; esac
    done
}

# Stops what is still running in the scratch folder; such a process is a
# failure: every recipe waits for its shares.
stop_leftovers() {
    local left pid
    left=$(processes_in_work)
    [ -z "$left" ] && return 0
    echo "FAIL: processes left running in $WORK:"
    for pid in $left; do
        echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
        kill -KILL "$pid" 2>/dev/null
    done
    return 1
}

end_recipe() {
    local rc=$?
    cd / || rc=1
    if [ -n "$WORK" ]; then
        if [ -n "$STOP_STARTED" ]; then "$STOP_STARTED" || rc=1; fi
        stop_leftovers || rc=1
        rm -rf "$WORK"
    fi
    exit "$rc"
}

#   begin_recipe PROGRAM PARAMETER_FILE
begin_recipe() {
    [ -x "$1" ] || fail "no program at '$1'"
    [ -f "$2" ] || fail "no parameter file at '$2'"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/psk_cluster.XXXXXX") || fail "no scratch folder"
    trap end_recipe EXIT
    trap 'exit 1' INT TERM HUP
    mkdir "$WORK/bin" || fail "cannot fill $WORK"
    ln -s "$(realpath "$1")" "$WORK/bin/psk1207m"
    cp "$2" "$WORK/PSK1207m.txt"
    PATH=$WORK/bin:$PATH
    export PATH
    cd "$WORK" || fail "cannot enter $WORK"
}

# Runs the sweep unsharded and compares it with the merged table $1, byte
# for byte.
#   check_merged TABLE
check_merged() {
    [ -s "$1" ] || fail "the merge wrote no table"
    # shellcheck disable=SC2086 # SWEEP is a list of words
    psk1207m $SWEEP >direct.csv 2>direct.err || fail "the unsharded sweep failed: $(cat direct.err)"
    cmp "$1" direct.csv || {
        diff direct.csv "$1"
        fail "the merged table differs from the unsharded sweep"
    }
    echo "ok: $SHARES shares merged equal the unsharded sweep ($(($(wc -l <direct.csv) - 2)) rows)"
}
