#!/usr/bin/env bash
# The Slurm recipe of docs/many-machines.md on a Slurm of this test's own:
# munged, slurmctld and slurmd on this host, one node with this machine's
# processors, all on a configuration, ports, a MUNGE key and socket of their
# own in the scratch folder, so that a Slurm or MUNGE already running here
# is never used nor touched. The job array writes the shares, a job that
# depends on it merges them, and the merged table must equal the unsharded
# sweep, byte for byte. What this script started is stopped by PID on every
# exit. Exit code 77 (skipped) when a tool is missing (a failure when CI is
# set), or when not run as root (slurmd starts jobs as their user).
#
# Usage: slurm_recipe_test.sh PROGRAM PARAMETER_FILE
set -u

# The sweep, small enough for a test; its shares take --shard K/SHARES.
SWEEP="sweep --vary EbN0=0..3 --decision exact --runs 300 --seed 12345"
SHARES=8
# Seconds a daemon may take to be ready, and the jobs to end.
START_LIMIT=30
JOBS_LIMIT=120

# shellcheck source=cluster_lib.sh
. "$(dirname "$0")/cluster_lib.sh"

need_tools munged munge slurmctld slurmd sbatch scontrol scancel sinfo squeue hostname timeout
[ "$(id -u)" = 0 ] || skip "slurmd needs root"
begin_recipe "$1" "$2"

# --- the daemons, and stopping them ------------------------------------------

MUNGED_PID=''
SLURMCTLD_PID=''
SLURMD_PID=''
JOB_IDS=()
export SLURM_CONF=$WORK/slurm/slurm.conf

# Every call to the controller is bounded in time.
slurm() {
    timeout 20 "$@"
}

# True while the process $1 (a child of this script) has not ended.
running() {
    [[ $(cat "/proc/$1/stat" 2>/dev/null) =~ ^[0-9]+\ \(.*\)\ [^Z] ]]
}

# Stops the child $1 (named $2 in messages): SIGTERM, up to 10 s for its end,
# then SIGKILL.
stop_child() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    for _ in $(seq 100); do
        running "$1" || break
        sleep 0.1
    done
    if running "$1"; then
        echo "FAIL: $2 ($1) did not end on SIGTERM"
        kill -KILL "$1" 2>/dev/null
        wait "$1" 2>/dev/null
        return 1
    fi
    wait "$1" 2>/dev/null
    return 0
}

# True while a job step runs: each has a socket NODE_JOB.STEP in slurmd's
# spool folder.
steps_running() {
    local f
    for f in "$WORK/slurm/spool/${NODE}"_*.*; do
        [ -S "$f" ] && return 0
    done
    return 1
}

# The jobs first (slurmd leaves their step daemons running when it ends),
# then the daemons, last started first stopped.
stop_slurm() {
    local rc=0
    if [ -n "$SLURMCTLD_PID" ] && [ ${#JOB_IDS[@]} -gt 0 ]; then
        slurm scancel "${JOB_IDS[@]}" 2>/dev/null
        for _ in $(seq 200); do
            steps_running || break
            sleep 0.1
        done
    fi
    stop_child "$SLURMD_PID" slurmd || rc=1
    stop_child "$SLURMCTLD_PID" slurmctld || rc=1
    stop_child "$MUNGED_PID" munged || rc=1
    return $rc
}
# shellcheck disable=SC2034 # end_recipe calls it
STOP_STARTED=stop_slurm

# The daemons' logs, for a failure.
show_logs() {
    local log
    for log in "$WORK"/slurm/*.log "$WORK"/slurm-*.out; do
        [ -f "$log" ] || continue
        echo "--- $log"
        tail -n 20 "$log"
    done
}

# Waits up to START_LIMIT s for the command "$3..." to succeed while the
# child $1 (named $2) runs.
await() {
    local pid=$1 name=$2
    shift 2
    local deadline=$((SECONDS + START_LIMIT))
    while [ $SECONDS -lt $deadline ]; do
        "$@" >/dev/null 2>&1 && return 0
        running "$pid" || {
            show_logs
            fail "$name ended at its start"
        }
        sleep 0.1
    done
    show_logs
    fail "$name was not ready within $START_LIMIT s"
}

# Two TCP ports of 20000 to 29999 (below the usual range of the ports that
# outgoing connections get) that nothing listens on; prints them.
free_ports() {
    local taken=" " hex port found=0
    # The listening sockets (state 0A) of /proc/net/tcp*, their ports in hex.
    for hex in $(awk '$4 == "0A" { sub(/.*:/, "", $2); print $2 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
        taken+="$((16#$hex)) "
    done
    while [ $found -lt 2 ]; do
        port=$((20000 + RANDOM % 10000))
        case $taken in *" $port "*) continue ;; esac
        taken+="$port "
        echo "$port"
        found=$((found + 1))
    done
}

# The node is this host, under its short name (which slurmd looks itself up
# by), with every processor this test may use.
NODE=$(hostname -s)
CPUS=$(nproc)
read -r -d '' CTLD_PORT SLURMD_PORT < <(free_ports)

mkdir -p "$WORK/slurm/state" "$WORK/slurm/spool" || fail "cannot fill $WORK"
# munged refuses a socket in a folder that not everybody may enter.
chmod 755 "$WORK" "$WORK/slurm"
: >"$WORK/slurm/plugstack.conf"
dd if=/dev/urandom of="$WORK/slurm/munge.key" bs=1024 count=1 status=none
chmod 400 "$WORK/slurm/munge.key"

cat >"$SLURM_CONF" <<EOF
ClusterName=psktest
SlurmctldHost=$NODE(127.0.0.1)
SlurmctldPort=$CTLD_PORT
SlurmdPort=$SLURMD_PORT
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$WORK/slurm/munge.socket
StateSaveLocation=$WORK/slurm/state
SlurmdSpoolDir=$WORK/slurm/spool
SlurmctldPidFile=$WORK/slurm/slurmctld.pid
SlurmdPidFile=$WORK/slurm/slurmd.pid
SlurmctldLogFile=$WORK/slurm/slurmctld.log
SlurmdLogFile=$WORK/slurm/slurmd.log
PlugStackConfig=$WORK/slurm/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MailProg=/bin/true
NodeName=$NODE NodeAddr=127.0.0.1 CPUs=$CPUS State=UNKNOWN
PartitionName=shares Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

munged --foreground --socket="$WORK/slurm/munge.socket" --key-file="$WORK/slurm/munge.key" \
    --pid-file="$WORK/slurm/munged.pid" --seed-file="$WORK/slurm/munged.seed" \
    --log-file="$WORK/slurm/munged.log" </dev/null >"$WORK/slurm/munged.log" 2>&1 &
MUNGED_PID=$!
await "$MUNGED_PID" munged munge --socket="$WORK/slurm/munge.socket" --no-input

slurmctld -D -f "$SLURM_CONF" </dev/null >/dev/null 2>&1 &
SLURMCTLD_PID=$!
controller_up() {
    slurm scontrol ping | grep -q 'is UP'
}
await "$SLURMCTLD_PID" slurmctld controller_up

slurmd -D -f "$SLURM_CONF" </dev/null >/dev/null 2>&1 &
SLURMD_PID=$!
node_idle() {
    [ "$(slurm sinfo --noheader --nodes="$NODE" --format=%t)" = idle ]
}
await "$SLURMD_PID" slurmd node_idle
echo "ok: a Slurm of its own: node $NODE with $CPUS processors, ports $CTLD_PORT and $SLURMD_PORT"

# --- the recipe --------------------------------------------------------------

# Two processors a share where there are two.
CPUS_PER_SHARE=$((CPUS < 2 ? CPUS : 2))
cat >shares.sh <<EOF
#!/bin/sh
#SBATCH --array=0-$((SHARES - 1))
#SBATCH --cpus-per-task=$CPUS_PER_SHARE
psk1207m $SWEEP \\
    --shard "\$SLURM_ARRAY_TASK_ID/$SHARES" --jobs "\$SLURM_CPUS_PER_TASK" > "share-\$SLURM_ARRAY_TASK_ID.csv"
EOF

array_id=$(slurm sbatch --parsable shares.sh) || fail "sbatch of the shares failed: $array_id"
JOB_IDS+=("$array_id")
merge_id=$(slurm sbatch --parsable --dependency=afterok:"$array_id" \
    --wrap 'psk1207m sweep --merge share-*.csv > whole.csv') ||
    fail "sbatch of the merge failed: $merge_id"
JOB_IDS+=("$merge_id")

# The field $2 (JobState, Reason) of the job $1, of each task of an array,
# one line each.
job_field() {
    slurm scontrol --oneliner show job "$1" | sed -n "s/.* $2=\([^ ]*\) .*/\1/p"
}

merge_state=''
merge_reason=''
deadline=$((SECONDS + JOBS_LIMIT))
while [ $SECONDS -lt $deadline ] && running "$SLURMCTLD_PID" && running "$SLURMD_PID"; do
    merge_state=$(job_field "$merge_id" JobState)
    merge_reason=$(job_field "$merge_id" Reason)
    case $merge_state in
    PENDING | RUNNING | CONFIGURING | COMPLETING | "") ;;
    *) break ;;
    esac
    # The merge never runs when a share fails.
    [ "$merge_reason" = DependencyNeverSatisfied ] && break
    sleep 0.5
done
if [ "$merge_state" != COMPLETED ]; then
    echo "the shares: $(job_field "$array_id" JobState | sort | uniq -c | tr '\n' ' ')"
    show_logs
    running "$SLURMCTLD_PID" || echo "slurmctld has ended"
    running "$SLURMD_PID" || echo "slurmd has ended"
    fail "the merge job is ${merge_state:-gone} (${merge_reason:-no reason}) after at most $JOBS_LIMIT s"
fi
echo "ok: $SHARES array tasks and the merge job completed"

check_merged whole.csv
