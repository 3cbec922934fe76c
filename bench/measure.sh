#!/usr/bin/env bash
# The figures of the README's "Performance" section: a Release build of its
# own, the model benchmark (median of 10 repetitions), the whole headless
# run of the program as a process (median over repeated runs) and the sweep
# engine's runs per second on one thread and on all, with the machine they
# were measured on.
#
# Usage: bench/measure.sh [runs]      (runs of the program, default 50)
# Needs cmake, g++, libpng-dev, libcli11-dev, libbenchmark-dev and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-50}
build=build/measure

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPSK_BUILD_TESTS=OFF -DPSK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
[ -x "$build/bench/psk1207m_bench" ] || { echo "psk1207m_bench was not built: is libbenchmark-dev installed?" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/psk_measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/psk1207m_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/bench.json" 2>/dev/null

cp PSK1207m.txt "$work/"
python3 - "$build/psk1207m" "$work" "$runs" "$work/bench.json" <<'EOF'
import json, os, statistics, subprocess, sys, time

program, folder, runs, bench_file = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]

with open(bench_file) as f:
    bench = json.load(f)
median = next(b for b in bench["benchmarks"] if b.get("aggregate_name") == "median")
print(f"model benchmark {median['run_name']}: median of {median['repetitions']} repetitions "
      f"{median['real_time']:.1f} {median['time_unit']} real, {median['cpu_time']:.1f} {median['time_unit']} CPU")

# No display, so the picture goes to PSK1207m.png; the end of standard input
# ends the wait for ENTER.
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
picture = os.path.join(folder, "PSK1207m.png")
times = []
for _ in range(runs):
    if os.path.exists(picture):
        os.remove(picture)
    start = time.perf_counter_ns()
    result = subprocess.run([program], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    times.append(time.perf_counter_ns() - start)
    if result.returncode != 0 or not os.path.exists(picture) or os.path.getsize(picture) == 0:
        sys.exit(f"run failed: exit {result.returncode}, {result.stderr.decode()}")
ms = [t / 1e6 for t in times]
print(f"whole headless run (process start to exit, PSK1207m.png written): median of {runs} runs "
      f"{statistics.median(ms):.2f} ms (min {min(ms):.2f} ms, max {max(ms):.2f} ms)")

EOF
# The sweep engine: runs per second with the busiest parameters on one
# thread and on one thread per processor (median of 5 repetitions each).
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
cpu=$(grep -m 1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "machine: nproc $(nproc), CPU ${cpu:-unknown}, kernel $(uname -sr)"
echo "compiler: $(c++ --version | head -n 1)"
