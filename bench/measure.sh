#!/usr/bin/env bash
# The figures of docs/performance.md, measured in one go on a
# Release build of its own (build/measure, with the window module when SDL2
# is installed, as shipped):
#
# - the model benchmark (median of 10 repetitions), when Google Benchmark is
#   installed;
# - the whole headless run of psk1207m as a process against the floor
#   program bench/floor.c (reads the parameter file, writes a blank PNG), in
#   both forms: the plain `psk1207m` and the scripted
#   `psk1207m --seed 1 --no-wait --output x.png`: `runs` runs of each,
#   interleaved, each started by bench/run_once.c with no display and
#   standard input from /dev/null; the median times and their ratio to the
#   floor's, and the median peak memory (maximum resident set size) of each
#   and its ratio;
# - heap allocations (valgrind's count) of the floor and of psk1207m in both
#   forms on a set of valid parameter files, which must all give the same
#   count for one form;
# - the sweep engine's runs per second on one thread and on one thread per
#   processor (median of 5 repetitions each), when Google Benchmark is
#   installed;
# - the machine.
#
# Goals, for both forms: time ratio at most 1.5, memory ratio at most 1.5,
# allocations at most the floor's + 16 and the same for every parameter
# file. Exits 1 when one is missed, 0 otherwise.
#
# Usage: bench/measure.sh [runs]      (runs of each program, default 50)
# Needs cmake, g++, libpng-dev and python3; libbenchmark-dev for the model
# benchmark and valgrind for the allocation counts (each skipped without).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-50}
build=build/measure

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPSK_BUILD_TESTS=OFF -DPSK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -x "$build/bench/psk1207m_bench" ]; then
    "$build/bench/psk1207m_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
        --benchmark_format=json >"$work/bench.json" 2>/dev/null
fi

status=0
python3 - "$build/psk1207m" "$build/bench/psk1207m_floor" "$build/bench/psk1207m_run_once" \
    PSK1207m.txt "$work" "$runs" <<'EOF' || status=$?
import json, os, re, shutil, statistics, subprocess, sys

program, floor, run_once_path, sample, work, runs = sys.argv[1:7]
program, floor, run_once_path, sample = (os.path.abspath(p) for p in (program, floor, run_once_path, sample))
runs = int(runs)
missed = []

bench_file = os.path.join(work, "bench.json")
model_us = None
if os.path.exists(bench_file):
    with open(bench_file) as f:
        bench = json.load(f)
    for b in bench["benchmarks"]:
        if b.get("aggregate_name") == "median":
            print(f"model benchmark {b['run_name']}: median of {b['repetitions']} repetitions "
                  f"{b['real_time']:.1f} {b['time_unit']}")
            if b["run_name"] == "BM_WholeRun":
                model_us = b["real_time"]
else:
    print("model benchmark: not built (Google Benchmark is not installed)")

# No display, so the picture goes to PSK1207m.png; the end of standard input
# ends the wait for ENTER.
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


# The two forms of a run: as a user starts it, and as a script does.
Forms = {
    "psk1207m": [],
    "psk1207m --seed 1 --no-wait --output x.png": ["--seed", "1", "--no-wait", "--output", "x.png"],
}
PictureOf = {"psk1207m": "PSK1207m.png", "psk1207m --seed 1 --no-wait --output x.png": "x.png",
             "floor": "PSK1207m.png"}


def run_once(name, folder):
    """One run from process start to exit, started by run_once: (ms, peak resident kB)."""
    picture = os.path.join(folder, PictureOf[name])
    if os.path.exists(picture):
        os.remove(picture)
    command = [floor] if name == "floor" else [program] + Forms[name]
    line = subprocess.run([run_once_path] + command, cwd=folder, env=env, check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    nanoseconds, peak_kb, code = (int(v) for v in line.split())
    if code != 0 or not os.path.exists(picture) or os.path.getsize(picture) == 0:
        sys.exit(f"{name} failed: exit code {code}, picture {'written' if os.path.exists(picture) else 'missing'}")
    return nanoseconds / 1e6, peak_kb


names = ["floor"] + list(Forms)
folders = {}
for i, name in enumerate(names):
    folders[name] = os.path.join(work, f"run{i}")
    os.mkdir(folders[name])
    shutil.copy(sample, folders[name])
results = {name: [] for name in names}
for name in names:  # once each, uncounted: caches warm for all alike
    run_once(name, folders[name])
for i in range(runs):
    # A different one first each time, so that none always follows another.
    order = names[i % len(names):] + names[:i % len(names)]
    for name in order:
        results[name].append(run_once(name, folders[name]))

def summary(name):
    ms = [r[0] for r in results[name]]
    kb = [r[1] for r in results[name]]
    return statistics.median(ms), min(ms), max(ms), statistics.median(kb)

f_ms, f_min, f_max, f_kb = summary("floor")
print(f"whole headless run, {runs} runs each, interleaved (process start to exit, picture written):")
print(f"  floor     median {f_ms:.2f} ms (min {f_min:.2f}, max {f_max:.2f}), peak memory median {f_kb / 1024:.2f} MB")
rows = {}
for name in Forms:
    p_ms, p_min, p_max, p_kb = summary(name)
    time_ratio = p_ms / f_ms
    memory_ratio = p_kb / f_kb
    rows[name] = (p_ms, p_kb, time_ratio, memory_ratio)
    print(f"  {name}: median {p_ms:.2f} ms (min {p_min:.2f}, max {p_max:.2f}), peak memory median {p_kb / 1024:.2f} MB")
    print(f"    ratio of medians: time {time_ratio:.2f} (goal <= 1.5), peak memory {memory_ratio:.2f} (goal <= 1.5)")
    if time_ratio > 1.5:
        missed.append(f"{name}: time ratio {time_ratio:.2f} > 1.5")
    if memory_ratio > 1.5:
        missed.append(f"{name}: memory ratio {memory_ratio:.2f} > 1.5")

# Valid parameter files that take the model through different paths: the
# sample, the smallest and the largest value of every field, every draw in
# use, and a free-text line far longer than the reader keeps.
ValueLines = (20, 26, 33, 43, 52, 56, 61, 70, 76, 85)
with open(sample, "rb") as f:
    sample_lines = f.read().split(b"\r\n")

def parameter_file(values=None, long_line=None):
    lines = list(sample_lines)
    if values is not None:
        for line, value in zip(ValueLines, values):
            lines[line - 1] = str(value).encode()
    if long_line is not None:
        lines[long_line - 1] = b"x" * 20000
    return b"\r\n".join(lines)

parameter_files = {
    "the sample": parameter_file(),
    "smallest values": parameter_file((0, 0, 2, 0, 7, 0, 0, 3, 0, 0)),
    "largest values": parameter_file((3, 1, 8, 1, 29, 99, 35, 20, 15, 10)),
    "every draw in use": parameter_file((3, 1, 8, 1, 0, 60, 12, 7, 9, 5)),
    "a 20 000-character free-text line": parameter_file(long_line=19),
}

def allocations(command, contents):
    folder = os.path.join(work, "valgrind")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "PSK1207m.txt"), "wb") as f:
        f.write(contents)
    out = subprocess.run(["valgrind"] + command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    found = re.search(r"total heap usage: ([\d,]+) allocs", out)
    if not found:
        sys.exit(f"no allocation count from valgrind for {command}: {out[-500:]}")
    return int(found.group(1).replace(",", ""))

allocation_rows = {}
if shutil.which("valgrind"):
    floor_allocs = allocations([floor], parameter_files["the sample"])
    print(f"heap allocations (valgrind): floor {floor_allocs}")
    for form, arguments in Forms.items():
        counts = {name: allocations([program] + arguments, text) for name, text in parameter_files.items()}
        largest = max(counts.values())
        same = len(set(counts.values())) == 1
        allocation_rows[form] = largest
        print(f"  {form}: " + ", ".join(f"{n} with {name}" for name, n in counts.items()))
        print(f"    at most {largest} = floor + {largest - floor_allocs} (goal <= + 16), "
              f"{'the same' if same else 'NOT the same'} for all {len(counts)} parameter files")
        if largest > floor_allocs + 16:
            missed.append(f"{form}: allocations {largest} > floor {floor_allocs} + 16")
        if not same:
            missed.append(f"{form}: allocations differ between parameter files")
else:
    floor_allocs = None
    print("heap allocations: not counted (valgrind is not installed)")

print()
print("| What | Median time | Peak memory | Heap allocations |")
print("|---|---|---|---|")
if model_us is not None:
    print(f"| Model benchmark `BM_WholeRun` (tables, model and picture, in memory) | {model_us:.0f} µs | | |")
floor_allocs_text = "" if floor_allocs is None else str(floor_allocs)
print(f"| Floor: `bench/floor.c` | {f_ms:.2f} ms | {f_kb / 1024:.2f} MB | {floor_allocs_text} |")
for name, (p_ms, p_kb, time_ratio, memory_ratio) in rows.items():
    allocs = allocation_rows.get(name)
    print(f"| `{name}` | {p_ms:.2f} ms | {p_kb / 1024:.2f} MB | {'' if allocs is None else allocs} |")
    extra = "" if allocs is None or floor_allocs is None else f"+ {allocs - floor_allocs}"
    print(f"| Ratio to the floor | {time_ratio:.2f} | {memory_ratio:.2f} | {extra} |")
print()
if missed:
    print("goals missed: " + "; ".join(missed))
    sys.exit(1)
print("all goals met")
EOF
# The sweep engine: runs per second with the busiest parameters, without
# and with receiver noise, on one thread and on one thread per processor
# (median of 5 repetitions each). Goals on one thread: 200 000 runs/s
# without receiver noise, 120 000 with it (on a machine as fast as the one
# they were set on; reported, not enforced).
if [ -x "$build/bench/psk1207m_sweep_bench" ]; then
"$build/bench/psk1207m_sweep_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/sweep.json" 2>/dev/null
python3 - "$work/sweep.json" <<'EOF'
import json, sys
with open(sys.argv[1]) as f:
    bench = json.load(f)
medians = [b for b in bench["benchmarks"] if b.get("aggregate_name") == "median"]
for kind, name in (("BM_Sweep/", "sweep"), ("BM_SweepReceiverNoise/", "sweep with receiver noise")):
    rates = {int(b["jobs"]): b["runs/s"] for b in medians if b["name"].startswith(kind)}
    for jobs, rate in sorted(rates.items()):
        print(f"{name} on {jobs} thread(s): median {rate:,.0f} runs/s")
    if len(rates) == 2:
        one, (jobs, many) = rates[1], max(rates.items())
        print(f"{name}: speed-up on {jobs} threads {many / one:.1f} ({100 * many / one / jobs:.0f} % of linear)")
EOF
fi
cpu=$(grep -m 1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "machine: nproc $(nproc), CPU ${cpu:-unknown}, kernel $(uname -sr)"
echo "compiler: $(c++ --version | head -n 1)"
exit "$status"
