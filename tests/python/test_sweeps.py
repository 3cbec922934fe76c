"""Sweeps and counts from Python give the program's numbers."""

import csv
import io
import math
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import psk1207m
from conftest import CONFIGURATIONS, run_program

SWEEPS = [
    # (parameters, vary, runs, seed, decision, by_subcarrier)
    (CONFIGURATIONS["busy"], {"PhaseLevels": (2, 8)}, 300, 17, "quantised", False),
    (CONFIGURATIONS["one harmonic"], {"NoiseLevel": "90..92"}, 200, 4294967290, "exact", True),
    (dict(CONFIGURATIONS["receiver noise"], EbN0=None), {"EbN0": (-1, 3)}, 400, 5, "exact", False),
    (CONFIGURATIONS["receiver noise"], {}, 500, 9, "quantised", True),
    # A grid: a pair, a list and a step, the first field outermost.
    (dict(CONFIGURATIONS["receiver noise"], EbN0=None),
     {"EbN0": "0..2:0.5", "PhaseLevels": [8, 2], "WindowStart": (9, 10)}, 60, 3, "exact", False),
    # The nearest decision with its bit columns, per subcarrier too.
    (dict(CONFIGURATIONS["receiver noise"], EbN0=None), {"EbN0": (2, 4), "PhaseLevels": (2, 8)},
     300, 11, "nearest", False),
    (CONFIGURATIONS["receiver noise"], {}, 200, 12, "nearest", True),
]


def program_sweep(fields, vary, runs, seed, decision, by_subcarrier, folder):
    params = psk1207m.Parameters(**fields)
    params.write(folder / "params.txt")
    arguments = ["sweep", "--params", str(folder / "params.txt"), "--runs", str(runs),
                 "--seed", str(seed), "--jobs", "3", "--decision", decision]
    for name, span in vary.items():
        if isinstance(span, str):
            text = span
        elif isinstance(span, tuple):
            text = f"{span[0]}..{span[1]}"
        else:
            text = ",".join(str(value) for value in span)
        arguments += ["--vary", f"{name}={text}"]
    if params.EbN0 is not None:
        arguments += ["--ebn0", str(params.EbN0)]
    if by_subcarrier:
        arguments.append("--by-subcarrier")
    code, out, err = run_program(*arguments)
    assert code == 0, err
    return params, out


@pytest.mark.parametrize("case", range(len(SWEEPS)))
def test_sweep_equals_the_programs_table(case, tmp_path):
    fields, vary, runs, seed, decision, by_subcarrier = SWEEPS[case]
    params, table = program_sweep(fields, vary, runs, seed, decision, by_subcarrier, tmp_path)
    result = psk1207m.sweep(params, vary=vary, runs=runs, seed=seed, jobs=2,
                            decision=decision, by_subcarrier=by_subcarrier)
    assert result.csv == table
    assert result.comment == table.splitlines()[0]
    rows = list(csv.DictReader(io.StringIO(table.split("\n", 1)[1])))
    assert list(result) == list(rows[0])
    for name, column in result.items():
        assert len(column) == len(rows), name
        for value, row in zip(column, rows):
            text = row[name]
            if text == "":
                assert math.isnan(value), name
            elif "error_rate" in name or name in ("theory", "bit_theory"):
                assert f"{value:.6g}" == text, name
            else:
                assert float(value) == float(text), name


def test_every_form_of_a_range_gives_the_same_sweep():
    # Numbers go into the grid as they are, with no text between: a float
    # that is a whole number, dB as floats and as whole numbers, a string.
    params = psk1207m.Parameters(**CONFIGURATIONS["busy"])
    forms = [{"PhaseLevels": (2, 8), "EbN0": [0.5, 2, -1.5]},
             {"PhaseLevels": (2.0, 8.0), "EbN0": [0.5, 2.0, -1.5]},
             {"PhaseLevels": "2..8", "EbN0": "0.5,2,-1.5"}]
    tables = [psk1207m.sweep(params, vary=vary, runs=40, seed=3, jobs=2) for vary in forms]
    assert " vary PhaseLevels=2..8 EbN0=0.5,2,-1.5, " in tables[0].comment
    for table in tables[1:]:
        assert table.csv == tables[0].csv
    # A list of the same values: the same rows, its own range in the comment.
    listed = psk1207m.sweep(params, vary={"PhaseLevels": [2, 4, 8], "EbN0": (-1.5, 0.5)}, runs=40,
                            seed=3, jobs=2)
    assert " vary PhaseLevels=2,4,8 EbN0=-1.5..0.5, " in listed.comment
    # EbN0 -1.5, -0.5, 0.5 against 0.5, 2, -1.5: the first and the last.
    assert list(listed["errors"][[0, 2, 3, 5, 6, 8]]) == list(tables[0]["errors"][[2, 0, 5, 3, 8, 6]])


def test_fading_is_varied_by_its_names_in_every_form():
    params = psk1207m.Parameters(EbN0=10)
    forms = [{"Fading": ["off", "rician"]}, {"Fading": [0, 2]}, {"Fading": "off,rician"}]
    tables = [psk1207m.sweep(params, vary=vary, runs=20, seed=3, jobs=2) for vary in forms]
    assert " vary Fading=off,rician, " in tables[0].comment
    for table in tables[1:]:
        assert table.csv == tables[0].csv
    with pytest.raises(ValueError, match="vary: Fading takes off, rayleigh or rician, not 'Rician'"):
        psk1207m.sweep(params, vary={"Fading": ["off", "Rician"]}, runs=20, seed=3)


def test_count_equals_the_sweeps_counts():
    params = psk1207m.Parameters(**CONFIGURATIONS["busy"])
    model = psk1207m.Model(params)
    for decision in ("quantised", "exact"):
        table = psk1207m.sweep(params, runs=700, seed=4294967000, jobs=3, decision=decision)
        counts = model.count((4294967000 + np.arange(700)) % 2**32, decision=decision)
        assert (counts.runs, counts.symbols, counts.decided, counts.errors) == (
            table["runs"][0], table["symbols"][0], table["decided"][0], table["errors"][0])
    runs = [model.run(seed) for seed in range(50)]
    counts = model.count(range(50))
    assert counts.errors == sum(r.errors for r in runs)
    assert counts.decided == sum(r.decided for r in runs)


def test_theory_ser_is_the_theory_column():
    params = psk1207m.Parameters(EchoGain=0, WindowStart=12, EbN0=0)
    for levels in (2, 4, 8):
        params.PhaseLevels = levels
        table = psk1207m.sweep(params, vary={"EbN0": (-2, 6)}, runs=1, seed=1)
        assert np.array_equal(psk1207m.theory_ser(levels, table["EbN0"]), table["theory"])
    # At tenths of a dB too, and broadcast over levels and Eb/N0 together.
    params.PhaseLevels, params.EbN0 = 8, 12.7
    point = psk1207m.sweep(params, runs=1, seed=1)["theory"][0]
    assert psk1207m.theory_ser(8, 12.7) == point
    grid = psk1207m.theory_ser(np.array([[2], [4], [8]]), np.array([0.0, 5.0, 10.0]))
    assert grid.shape == (3, 3)
    assert (np.diff(grid, axis=1) < 0).all() and (np.diff(grid, axis=0) > 0).all()
    assert psk1207m.theory_ser(2, 4.0) == pytest.approx(0.5 * math.exp(-10 ** 0.4))
    with pytest.raises(ValueError, match="2, 4 or 8"):
        psk1207m.theory_ser(16, 3.0)


@pytest.mark.parametrize("arguments, message", [
    (dict(vary={"PhaseLevel": (2, 8)}), "PhaseLevel"),
    (dict(vary={"PhaseLevels": (8, 2)}), "PhaseLevels"),
    (dict(vary={"PhaseLevels": (2, 8), "EchoGain": (0, 1), "EchoDelay": (3, 4),
                "NoiseLevel": [1]}), "at most three fields"),
    (dict(vary={"NoiseLevel": (0, 100)}), "100 is not accepted"),
    (dict(runs=0), "runs"),
    (dict(jobs=0), "jobs"),
    (dict(decision="rounded"), "quantised"),
    (dict(vary={"PhaseLevels": (2.5, 8)}), r"vary: PhaseLevels takes 2, 4 or 8, not 2\.5"),
    (dict(vary={"EbN0": (0.25, 3)}), r"vary: EbN0 takes -10 to 40 in steps of 0\.1, not 0\.25"),
    (dict(vary={"NoiseLevel": ["a"]}), "vary: NoiseLevel takes numbers, not 'a'"),
    (dict(vary={"NoiseLevel": []}), "no value listed"),
    (dict(vary={"NoiseLevel": [3, 4, 3]}), "3 is listed twice"),
])
def test_bad_sweep_arguments_raise_value_error(arguments, message):
    with pytest.raises(ValueError, match=message):
        psk1207m.sweep(psk1207m.Parameters(), **{"runs": 10, "seed": 1, **arguments})


def test_ctrl_c_ends_a_sweep_with_keyboard_interrupt():
    script = ("import psk1207m, sys\n"
              "print('started', flush=True)\n"
              "try:\n"
              "    psk1207m.sweep(psk1207m.Parameters(EbN0=3), runs=10**9, seed=1, jobs=2)\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             env=os.environ, text=True)
    assert child.stdout.readline() == "started\n"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    # A hang, not a speed limit: the sweep itself would take hours.
    out, _ = child.communicate(timeout=30)
    assert out == "interrupted\n" and child.returncode == 0


@pytest.mark.parametrize("levels", [2.7, 2**32 + 2, 0, 1, True, 16.0, float("nan")])
def test_theory_ser_refuses_every_levels_but_2_4_and_8(levels):
    with pytest.raises(ValueError, match="2, 4 or 8"):
        psk1207m.theory_ser(levels, 5.0)


def test_theory_ser_at_infinite_eb_n0_is_zero():
    for levels in (2, 4, 8, 8.0):
        assert psk1207m.theory_ser(levels, math.inf) == 0
    assert np.array_equal(psk1207m.theory_ser([2, 4, 8], [math.inf, 30, math.inf]) == 0,
                          [True, False, True])


def test_vary_takes_values_a_rounding_away_from_a_step():
    # np.arange's values carry the sums' rounding: -2.2e-16 for 0, 0.30000000000000004.
    steps = list(np.arange(-1, 1.05, 0.1))
    assert steps[10] != 0
    result = psk1207m.sweep(psk1207m.Parameters(), vary={"EbN0": steps}, runs=2, seed=1)
    assert np.allclose(result["EbN0"], np.round(np.arange(-10, 11) / 10, 1))
    assert list(result["EbN0"]) == [t / 10 for t in range(-10, 11)]
    levels = psk1207m.sweep(psk1207m.Parameters(), vary={"PhaseLevels": [2.0, 4 + 1e-12]}, runs=2, seed=1)
    assert list(levels["PhaseLevels"]) == [2, 4]
    for value in (0.05, 0.1 + 1e-6):
        with pytest.raises(ValueError, match="EbN0"):
            psk1207m.sweep(psk1207m.Parameters(), vary={"EbN0": [value]}, runs=2, seed=1)


def test_counts_error_rate_counts_the_undecided_symbols_as_the_sweeps_table_does():
    params = psk1207m.Parameters(**CONFIGURATIONS["busy"])
    seeds = np.arange(300)
    for decision in ("quantised", "nearest"):
        counts = psk1207m.Model(params, decision=decision).count(seeds)
        table = psk1207m.sweep(params, runs=300, seed=0, jobs=2, decision=decision)
        assert counts.undecided == counts.symbols - counts.decided
        assert counts.error_rate == (counts.errors + counts.undecided) / counts.symbols
        assert counts.error_rate == pytest.approx(table["error_rate"][0], rel=1e-5)
        if decision == "quantised":
            assert counts.undecided > 0  # errors / decided would be another rate
            assert counts.error_rate > counts.errors / counts.decided
    assert math.isnan(psk1207m.Model(params).count([]).error_rate)
