#!/usr/bin/env python3
"""The cost of a run from Python, for the README's "From Python" figures.

    PYTHONPATH=build/ci/python /usr/bin/python3 bench/python_run.py [runs]

Times, with the module of the build tree (or an installed one): run(params,
seed), which works out the parameter set's tables for every run;
Model.run(seed), which keeps them; Model.count(seeds) over `runs` seeds
(default 20000); reading every array of a run; picture(); and a sweep of
the same runs on one thread. Each is the median of 7 repetitions, in µs
per run, on the sample parameters with random symbols of eight levels,
noise and an echo. Exits 1 when Model.run or Model.count takes more than
15 µs per run.
"""

import statistics
import sys
import time

import psk1207m

GOAL_US = 15.0
REPETITIONS = 7


def per_run(action, runs):
    """The median over the repetitions of action()'s time per run, in µs."""
    times = []
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) / runs * 1e6)
    return statistics.median(times)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    params = psk1207m.Parameters(PhaseMode=3, PhaseLevels=8, RandomSymbols=1, NoiseLevel=40,
                                 EchoGain=7, EchoExtraDelay=4)
    model = psk1207m.Model(params)
    few = max(1, runs // 20)
    seeds = list(range(runs))

    def read_arrays():
        for seed in range(few):
            r = model.run(seed)
            (r.rx, r.correlation, r.amplitude, r.q, r.dxy, r.phase_step, r.decision)

    figures = [
        ("run(params, seed), tables every run", per_run(
            lambda: [psk1207m.run(params, s) for s in range(few)], few), False),
        ("Model.run(seed)", per_run(lambda: [model.run(s) for s in seeds], runs), True),
        ("Model.count(seeds)", per_run(lambda: model.count(seeds), runs), True),
        ("Model.run(seed) and all seven arrays", per_run(read_arrays, few), False),
        ("picture(params, seed)", per_run(
            lambda: [psk1207m.picture(params, s) for s in range(few)], few), False),
        ("sweep(params, runs, jobs=1)", per_run(
            lambda: psk1207m.sweep(params, runs=runs, seed=0, jobs=1), runs), False),
    ]
    print(f"psk1207m {psk1207m.__version__} from {sys.executable}, median of {REPETITIONS}")
    missed = False
    for name, us, goal in figures:
        mark = ""
        if goal:
            mark = f"  (goal at most {GOAL_US:g} µs)"
            missed |= us > GOAL_US
        print(f"{name:40s} {us:8.2f} µs per run{mark}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
