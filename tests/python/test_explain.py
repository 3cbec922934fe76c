"""sweep --explain against reruns made with the module: an error of a run
counts for a cause when the run of the same seed without that cause
(receiver noise off, EchoGain 0, WindowStart = EchoDelay + 1) decides that
symbol right; the program's columns count exactly those."""

import csv
import io

import psk1207m
from conftest import run_program

# Eight levels, an echo of gain 3 with noise 40, the window at 3 before the
# echo arrives (EchoDelay 5), receiver noise at 14 dB: every cause at work.
FIELDS = dict(PhaseMode=3, FrameModulation=1, PhaseLevels=8, RandomSymbols=1, SingleHarmonic=0,
              NoiseLevel=40, WindowStart=3, EchoDelay=5, EchoGain=3, EchoExtraDelay=0)
EBN0 = 14
CHANGES = {"explain_receiver_noise": dict(EbN0=None), "explain_echo": dict(EchoGain=0),
           "explain_window": dict(WindowStart=6)}


def test_explain_counts_the_errors_each_rerun_decides_right(tmp_path):
    first, runs = 100, 30
    base = psk1207m.Parameters(**FIELDS, EbN0=EBN0)
    mended = dict.fromkeys(CHANGES, 0)
    errors = 0
    for seed in range(first, first + runs):
        run = psk1207m.run(base, seed)
        wrong = run.decision[1:] == 1
        errors += int(wrong.sum())
        for column, change in CHANGES.items():
            rerun = psk1207m.run(psk1207m.Parameters(**{**FIELDS, "EbN0": EBN0, **change}), seed)
            mended[column] += int((wrong & (rerun.decision[1:] == 0)).sum())
    base.write(tmp_path / "params.txt")
    code, out, err = run_program("sweep", "--params", str(tmp_path / "params.txt"), "--ebn0",
                                 str(EBN0), "--runs", str(runs), "--seed", str(first), "--explain")
    assert code == 0, err
    row = next(csv.DictReader(io.StringIO(out.split("\n", 1)[1])))
    assert int(row["errors"]) == errors > 0
    for column, count in mended.items():
        assert int(row[column]) == count, column
        assert 0 < count < errors, column
    # The other two causes stand within the errors.
    for column in ("explain_echo_noise", "explain_decision"):
        assert 0 <= int(row[column]) <= errors, column
