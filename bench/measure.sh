#!/usr/bin/env bash
# The figures of the README's "Performance" section, measured in one go on a
# Release build of its own (build/measure, with the window module when SDL2
# is installed, as shipped):
#
# - the model benchmark (median of 10 repetitions), when Google Benchmark is
#   installed;
# - the whole headless run of psk1207m as a process against the floor
#   program bench/floor.c (reads the parameter file, writes a blank PNG):
#   `runs` runs of each, interleaved, each started by bench/run_once.c with
#   no display and standard input from /dev/null; the median times and their
#   ratio, and the median peak memory (maximum resident set size) of each and
#   their ratio;
# - heap allocations (valgrind's count) of the floor and of psk1207m on a set
#   of valid parameter files, which must all give the same count;
# - the sweep engine's runs per second on one thread and on one thread per
#   processor (median of 5 repetitions each), when Google Benchmark is
#   installed;
# - the machine.
#
# Goals: time ratio at most 1.5, memory ratio at most 1.5, allocations at most
# the floor's + 16 and the same for every parameter file. Exits 1 when one is
# missed, 0 otherwise.
#
# Usage: bench/measure.sh [runs]      (runs of each program, default 50)
# Needs cmake, g++, libpng-dev and python3; libbenchmark-dev for the model
# benchmark and valgrind for the allocation counts (each skipped without).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-50}
build=build/measure

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPSK_BUILD_TESTS=OFF -DPSK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench -j"$(nproc)" >/dev/null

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


def run_once(path, folder):
    """One run from process start to exit, started by run_once: (ms, peak resident kB)."""
    picture = os.path.join(folder, "PSK1207m.png")
    if os.path.exists(picture):
        os.remove(picture)
    line = subprocess.run([run_once_path, path], cwd=folder, env=env, check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    nanoseconds, peak_kb, code = (int(v) for v in line.split())
    if code != 0 or not os.path.exists(picture) or os.path.getsize(picture) == 0:
        sys.exit(f"{path} failed: exit code {code}, picture {'written' if os.path.exists(picture) else 'missing'}")
    return nanoseconds / 1e6, peak_kb


folders = {}
for name in ("program", "floor"):
    folders[name] = os.path.join(work, name)
    os.mkdir(folders[name])
    shutil.copy(sample, folders[name])
paths = {"program": program, "floor": floor}
results = {"program": [], "floor": []}
for name in paths:  # once each, uncounted: caches warm for both alike
    run_once(paths[name], folders[name])
for i in range(runs):
    # Alternating who goes first, so that neither always follows the other.
    for name in (("program", "floor") if i % 2 == 0 else ("floor", "program")):
        results[name].append(run_once(paths[name], folders[name]))

def summary(name):
    ms = [r[0] for r in results[name]]
    kb = [r[1] for r in results[name]]
    return statistics.median(ms), min(ms), max(ms), statistics.median(kb)

p_ms, p_min, p_max, p_kb = summary("program")
f_ms, f_min, f_max, f_kb = summary("floor")
time_ratio = p_ms / f_ms
memory_ratio = p_kb / f_kb
print(f"whole headless run, {runs} runs each, interleaved (process start to exit, PSK1207m.png written):")
print(f"  floor     median {f_ms:.2f} ms (min {f_min:.2f}, max {f_max:.2f}), peak memory median {f_kb / 1024:.2f} MB")
print(f"  psk1207m  median {p_ms:.2f} ms (min {p_min:.2f}, max {p_max:.2f}), peak memory median {p_kb / 1024:.2f} MB")
print(f"  ratio of medians: time {time_ratio:.2f} (goal <= 1.5), peak memory {memory_ratio:.2f} (goal <= 1.5)")
if time_ratio > 1.5:
    missed.append(f"time ratio {time_ratio:.2f} > 1.5")
if memory_ratio > 1.5:
    missed.append(f"memory ratio {memory_ratio:.2f} > 1.5")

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

def allocations(path, contents):
    folder = os.path.join(work, "valgrind")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "PSK1207m.txt"), "wb") as f:
        f.write(contents)
    out = subprocess.run(["valgrind", path], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    found = re.search(r"total heap usage: ([\d,]+) allocs", out)
    if not found:
        sys.exit(f"no allocation count from valgrind for {path}: {out[-500:]}")
    return int(found.group(1).replace(",", ""))

if shutil.which("valgrind"):
    floor_allocs = allocations(floor, parameter_files["the sample"])
    counts = {name: allocations(program, text) for name, text in parameter_files.items()}
    print(f"heap allocations (valgrind): floor {floor_allocs}; psk1207m "
          + ", ".join(f"{n} with {name}" for name, n in counts.items()))
    largest = max(counts.values())
    same = len(set(counts.values())) == 1
    print(f"  psk1207m at most {largest} = floor + {largest - floor_allocs} (goal <= + 16), "
          f"{'the same' if same else 'NOT the same'} for all {len(counts)} parameter files")
    if largest > floor_allocs + 16:
        missed.append(f"allocations {largest} > floor {floor_allocs} + 16")
    if not same:
        missed.append("allocations differ between parameter files")
else:
    print("heap allocations: not counted (valgrind is not installed)")

print()
print("| What | Median time | Peak memory |")
print("|---|---|---|")
if model_us is not None:
    print(f"| Model benchmark `BM_WholeRun` (model and picture, in memory) | {model_us:.0f} µs | |")
print(f"| Floor: `bench/floor.c` | {f_ms:.2f} ms | {f_kb / 1024:.2f} MB |")
print(f"| psk1207m, whole headless run | {p_ms:.2f} ms | {p_kb / 1024:.2f} MB |")
print(f"| Ratio psk1207m / floor | {time_ratio:.2f} | {memory_ratio:.2f} |")
print()
if missed:
    print("goals missed: " + "; ".join(missed))
    sys.exit(1)
print("all goals met")
EOF
# The sweep engine: runs per second with the busiest parameters on one
# thread and on one thread per processor (median of 5 repetitions each).
if [ -x "$build/bench/psk1207m_sweep_bench" ]; then
"$build/bench/psk1207m_sweep_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/sweep.json" 2>/dev/null
python3 - "$work/sweep.json" <<'EOF'
import json, sys
with open(sys.argv[1]) as f:
    bench = json.load(f)
medians = [b for b in bench["benchmarks"] if b.get("aggregate_name") == "median"]
rates = {int(b["jobs"]): b["runs/s"] for b in medians}
for jobs, rate in sorted(rates.items()):
    print(f"sweep on {jobs} thread(s): median {rate:,.0f} runs/s")
if len(rates) == 2:
    one, (jobs, many) = rates[1], max(rates.items())
    print(f"sweep speed-up on {jobs} threads: {many / one:.1f} ({100 * many / one / jobs:.0f} % of linear)")
EOF
fi
cpu=$(grep -m 1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "machine: nproc $(nproc), CPU ${cpu:-unknown}, kernel $(uname -sr)"
echo "compiler: $(c++ --version | head -n 1)"
exit "$status"
