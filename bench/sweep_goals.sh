#!/usr/bin/env bash
# The sweep's speed and memory goals, measured in one go on the build the
# README's quick start makes (the dev preset's tree, built here with the
# bench target), and checked:
#
# - lanes: one-core runs per second of each lane path against the scalar
#   path of the same build (bench/lane_bench.cpp, median of 5 repetitions),
#   for the sample file, a noisy configuration (random phases and symbols,
#   noise 40, echo gain 8, M = 4) and both with receiver noise at 6 dB:
#   at least 3.5 times with AVX-512 and 2.5 times with AVX2, and with
#   AVX-512 at least 1 M runs/s (0.8 M for the noisy one with receiver
#   noise);
# - threads: a sweep on N threads (N = the processors) at least 0.95 of the
#   runs per second of N one-thread sweeps started side by side;
# - memory: the peak memory of a sweep of a 14 400-point grid at most 1.2
#   times that of a one-point sweep plus 1 kB a point, with a fixed number
#   of runs and with a stopping rule (and, not checked, the same by
#   subcarrier and with three rules).
#
# A goal of a path this processor lacks is reported as not measured. Exits 1
# when a goal is missed, 0 otherwise.
#
# Usage: bench/sweep_goals.sh [build folder]   (default build/dev)
# Needs cmake, python3 and libbenchmark-dev; GNU time (/usr/bin/time) for
# the memory goal.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/dev}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset dev >/dev/null
fi
cmake --build "$build" --target psk1207m psk1207m_lane_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_sweep_goals.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/psk1207m_lane_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/lanes.json" 2>/dev/null

python3 - "$build/psk1207m" PSK1207m.txt "$work" <<'EOF'
import json, os, re, subprocess, sys, time

program, sample, work = sys.argv[1:4]
program, sample = os.path.abspath(program), os.path.abspath(sample)
missed = []

# Lanes: the medians by configuration and path.
speed = {}
for b in json.load(open(os.path.join(work, "lanes.json")))["benchmarks"]:
    if b.get("aggregate_name") != "median" or "runs/s" not in b:
        continue
    m = re.match(r"BM_(\w+)/(\d)/", b["run_name"])
    speed[(m.group(1), int(m.group(2)))] = b["runs/s"]
paths = {0: "scalar", 1: "sse2", 2: "avx2", 3: "avx512"}
print("| configuration | " + " | ".join(paths.values()) + " | avx2 / scalar | avx512 / scalar |")
print("|---|---|---|---|---|---|---|")
for config, floor in (("Sample", 1e6), ("Noisy", 1e6), ("SampleEbN0", 1e6), ("NoisyEbN0", 0.8e6)):
    scalar = speed.get((config, 0))
    cells = ["%.0f k" % (speed[(config, p)] / 1e3) if (config, p) in speed else "–" for p in paths]
    ratios = []
    for p, goal in ((2, 2.5), (3, 3.5)):
        if (config, p) not in speed or not scalar:
            ratios.append("not measured")
            continue
        ratio = speed[(config, p)] / scalar
        ratios.append("%.2f" % ratio)
        if ratio < goal:
            missed.append("%s: %s is %.2f times the scalar path (goal %.1f)" % (config, paths[p], ratio, goal))
    if (config, 3) in speed and speed[(config, 3)] < floor:
        missed.append("%s: avx512 makes %.0f k runs/s (goal %.0f k)" % (config, speed[(config, 3)] / 1e3, floor / 1e3))
    print("| %s | %s | %s |" % (config, " | ".join(cells), " | ".join(ratios)))

# Threads: N threads against N one-thread processes side by side.
folder = os.path.join(work, "noisy")
os.mkdir(folder)
lines = open(sample, "rb").read().split(b"\r\n")
for line, value in ((20, b"3"), (43, b"1"), (56, b"40"), (76, b"8")):
    lines[line - 1] = value + lines[line - 1].lstrip(b"0123456789")
params = os.path.join(folder, "noisy.txt")
open(params, "wb").write(b"\r\n".join(lines))
n = os.cpu_count()
runs = 200000
def sweep(jobs, count, extra=()):
    return [program, "sweep", "--params", params, "--runs", str(count), "--seed", "1", "--jobs", str(jobs), *extra]
start = time.monotonic()
subprocess.run(sweep(n, runs * n), check=True, stdout=subprocess.DEVNULL)
together = runs * n / (time.monotonic() - start)
start = time.monotonic()
procs = [subprocess.Popen(sweep(1, runs), stdout=subprocess.DEVNULL) for _ in range(n)]
for p in procs:
    if p.wait() != 0:
        sys.exit("a one-thread sweep failed")
apart = runs * n / (time.monotonic() - start)
share = together / apart
print("\nthreads: %d threads %.2f M runs/s, %d one-thread processes %.2f M runs/s: %.2f" % (n, together / 1e6, n, apart / 1e6, share))
if share < 0.95:
    missed.append("threads: %.2f of %d one-thread processes (goal 0.95)" % (share, n))

# Memory: a 14 400-point grid against one point, with a fixed number of
# runs and with a stopping rule.
def peak(extra, runs):
    command = [program, "sweep", "--params", params, "--seed", "1", "--jobs", "1", *runs, *extra]
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *command], capture_output=True, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1])
# The goal is the plain table's; the tables by subcarrier (twelve rows a
# point) and of three rules are measured beside it, for the record.
if os.path.exists("/usr/bin/time"):
    grid = ("--vary", "NoiseLevel=0..99", "--vary", "WindowStart=0..35", "--vary", "EchoGain=1..4")
    for table, extra in (("", ()), (", by subcarrier", ("--by-subcarrier",)),
                         (", three rules", ("--decision", "quantised,exact,nearest"))):
        for name, runs in (("runs", ("--runs", "8")), ("stopping rule", ("--errors", "5", "--max-runs", "8"))):
            one = peak(extra, runs)
            many = peak(extra + grid, runs)
            limit = 1.2 * one + 14400
            if extra:
                print("memory (%s%s): one point %d kB, 14 400 points %d kB (%.2f kB a point)"
                      % (name, table, one, many, (many - one) / 14400))
                continue
            print("memory (%s): one point %d kB, 14 400 points %d kB (goal at most %.0f kB)" % (name, one, many, limit))
            if many > limit:
                missed.append("memory (%s): %d kB for 14 400 points (goal %.0f kB)" % (name, many, limit))

print("\nmachine: %s, %d processors" % (open("/proc/cpuinfo").read().split("model name")[1].split(":")[1].split("\n")[0].strip(), n))
for m in missed:
    print("missed: " + m)
sys.exit(1 if missed else 0)
EOF
