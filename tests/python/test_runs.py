"""A run's arrays are the program's run: every value the picture draws sits
where the arrays say, and the decisions are the picture's error marks."""

import math

import numpy as np
import pytest

import psk1207m
from conftest import CONFIGURATIONS, program_picture

WHITE = 15
GREEN = 2  # the end-of-frame tick and the labels, drawn over the points
PLOT = 30  # the plot area's top-left corner on the screen


def nearest(values):
    """Nearest integers, halves away from zero, as the picture rounds."""
    values = np.asarray(values, float)
    return (np.sign(values) * np.floor(np.abs(values) + 0.5)).astype(int)


def white_at(indices, x, y, under=(GREEN,)):
    """Whether the plot-area pixel (x, y) is white, or of a colour in
    `under` drawn later over it; True outside the plot area (580 x 420),
    where the picture clips every point away."""
    if not (0 <= x <= 580 and 0 <= y <= 420):
        return True
    return indices[PLOT + y, PLOT + x] in (WHITE, *under)


def test_arrays_have_their_shapes_and_types():
    run = psk1207m.run(psk1207m.Parameters(), 3)
    shapes = {"rx": ((4, 70), np.float64), "correlation": ((4, 12, 2), np.float64),
              "amplitude": ((4, 12), np.float64), "q": ((4, 12, 2), np.int32),
              "dxy": ((4, 12, 2), np.int32), "phase_step": ((4, 12), np.float64),
              "decision": ((4, 12), np.int8)}
    for name, (shape, dtype) in shapes.items():
        array = getattr(run, name)
        assert array.shape == shape and array.dtype == dtype, name
    assert run.seed == 3
    assert run.params == psk1207m.Parameters()


def test_arrays_are_what_the_programs_picture_draws(configuration, tmp_path):
    seed = 31
    indices, _ = program_picture(configuration, seed, tmp_path)
    run = psk1207m.run(configuration, seed)
    scale = 400 if configuration.SingleHarmonic == 0 else 1000
    harmonics = 2 * np.arange(1, 13) + 5
    for k in range(4):
        for s in range(70):
            x = 2 * (s + 1) + 10 + 140 * k
            assert white_at(indices, x, 100 - nearest(run.rx[k, s] * scale), ), (k, s)
        for j, h in enumerate(harmonics):
            x = 2 * h + 50 + 140 * k
            assert white_at(indices, x, 210 - nearest(run.amplitude[k, j])), (k, j)
            # The error marks are the decisions of 1, and nothing else is
            # white on their row for these parameter sets.
            assert white_at(indices, x, 375, ()) == (run.decision[k, j] == 1), (k, j)
            if k == 0:
                continue
            assert white_at(indices, x, 250 - run.q[k, j, 0]), (k, j)
            assert white_at(indices, x, 310 - run.q[k, j, 1]), (k, j)
            assert white_at(indices, 100 + run.dxy[k, j, 0], 320 - run.dxy[k, j, 1]), (k, j)


def test_frame_one_decides_nothing_and_later_frames_decide_on_q(configuration):
    run = psk1207m.run(configuration, 8)
    assert (run.decision[0] == -1).all()
    assert (run.q[0] == 0).all() and (run.dxy[0] == 0).all()
    assert np.array_equal(run.dxy, 2 * run.q)
    # No decision exactly where both products are 0.
    later = run.decision[1:]
    assert np.array_equal(later == -1, (run.q[1:] == 0).all(axis=2))
    assert set(np.unique(later)) <= {-1, 0, 1}


def test_the_evaluation_follows_from_the_correlations_and_the_steps(configuration):
    """The amplitudes, products and decisions worked out again from
    correlation and phase_step, in the model's order of operations."""
    run = psk1207m.run(configuration, 1234)
    x, y = 100 * run.correlation[..., 0], 100 * run.correlation[..., 1]
    assert np.array_equal(run.amplitude, np.sqrt(x * x + y * y))
    levels = configuration.PhaseLevels
    tolerance = {2: None, 4: 0.707, 8: 0.925}[levels]
    for k in range(1, 4):
        qc = np.trunc(nearest(x[k] * x[k - 1] + y[k] * y[k - 1]) / 100)
        qs = np.trunc(nearest(x[k] * y[k - 1] - x[k - 1] * y[k]) / 100)
        assert np.array_equal(run.q[k, :, 0], qc) and np.array_equal(run.q[k, :, 1], qs)
        for j in range(12):
            dx, dy = (float(v) for v in run.dxy[k, j])
            delta = float(run.phase_step[k, j])
            u = math.cos(delta) * dx - math.sin(delta) * dy
            v = math.sin(delta) * dx + math.cos(delta) * dy
            r = math.sqrt(u * u + v * v)
            expected = -1 if not r > 0 else int(u < 0 if tolerance is None else u / r < tolerance)
            assert run.decision[k, j] == expected, (k, j)
    # Every step sent is a whole number of steps of 2 pi / M.
    steps = run.phase_step / (2 * math.pi / levels)
    assert np.allclose(steps, np.round(steps), atol=1e-9)


def test_errors_and_decided_count_the_subcarriers_that_carry_symbols(configuration):
    run = psk1207m.run(configuration, 77)
    carrying = np.ones(12, bool)
    if configuration.SingleHarmonic:
        carrying = 2 * np.arange(1, 13) + 5 == configuration.SingleHarmonic
    decisions = run.decision[1:, carrying]
    assert run.errors == (decisions == 1).sum()
    assert run.decided == (decisions >= 0).sum()


def test_model_run_gives_what_run_gives():
    params = psk1207m.Parameters(**CONFIGURATIONS["busy"])
    model = psk1207m.Model(params)
    for seed in (0, 12, 4294967295):
        a, b = model.run(seed), psk1207m.run(params, seed)
        for name in ("rx", "correlation", "amplitude", "q", "dxy", "phase_step", "decision"):
            assert np.array_equal(getattr(a, name), getattr(b, name)), (seed, name)
        assert (a.errors, a.decided) == (b.errors, b.decided)
    # The model keeps its own copy of the parameters.
    params.PhaseLevels = 2
    assert model.params.PhaseLevels == 8


@pytest.mark.parametrize("seed", [-1, 2**32, 2**70])
def test_a_seed_out_of_range_is_refused(seed):
    with pytest.raises(ValueError, match="seed"):
        psk1207m.run(psk1207m.Parameters(), seed)


def test_count_names_an_unsigned_seed_out_of_range_as_it_is():
    model = psk1207m.Model(psk1207m.Parameters())
    with pytest.raises(ValueError, match=r"not 9223372036854775813\b"):
        model.count(np.array([2**63 + 5], dtype=np.uint64))
    with pytest.raises(ValueError, match=r"not 4294967296\b"):
        model.count(np.array([1, 2**32], dtype=np.uint64))
    seeds = np.array([0, 7, 2**32 - 1], dtype=np.uint64)
    assert model.count(seeds).decided == model.count([0, 7, 2**32 - 1]).decided


def test_the_models_decision_rule_decides_its_runs_and_marks_its_pictures():
    params = psk1207m.Parameters(**CONFIGURATIONS["busy"])
    seed = 31
    harmonics = 2 * np.arange(1, 13) + 5
    own = psk1207m.picture(params, seed)
    marks = {}
    for rule in ("quantised", "exact", "nearest"):
        model = psk1207m.Model(params, decision=rule)
        assert model.decision == rule
        run = model.run(seed)
        assert run.rule == rule
        assert run.errors == int((run.decision[1:] == 1).sum())  # every subcarrier carries
        indices = run.picture()
        for k in range(1, 4):
            for j, h in enumerate(harmonics):
                x = 2 * h + 50 + 140 * k
                assert white_at(indices, x, 375, ()) == (run.decision[k, j] == 1), (rule, k, j)
        assert (psk1207m.picture(params, seed, decision=rule) == indices).all()
        assert psk1207m.run(params, seed, decision=rule).errors == run.errors
        assert model.count([seed]).errors == run.errors
        marks[rule] = run.decision.copy()
    # The picture's own rule by default, and another rule's marks elsewhere.
    assert (psk1207m.Model(params).run(seed).picture() == own).all()
    assert (marks["quantised"] == psk1207m.run(params, seed).decision).all()
    assert (marks["exact"] != marks["quantised"]).any()
    with pytest.raises(ValueError, match="decision must be"):
        psk1207m.Model(params, decision="closest")
