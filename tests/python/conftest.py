"""What the Python module's tests share: the built program, run as a user
runs it, and the PNG files it writes read back into palette indices."""

import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import psk1207m

PROGRAM = os.environ.get("PSK_PROGRAM", "psk1207m")
SOURCE_DIR = Path(os.environ.get("PSK_SOURCE_DIR", Path(__file__).resolve().parents[2]))

sys.path.insert(0, str(SOURCE_DIR / "tests" / "window"))
import compare_picture  # noqa: E402  (the PNG reader of the window tests)

# Small parameter sets that differ in every field, so that a field read
# from the wrong place shows: random phases and eight levels with noise and
# an echo, a late window with a strong echo, one harmonic alone, and
# receiver noise.
CONFIGURATIONS = {
    "busy": dict(PhaseMode=3, FrameModulation=1, PhaseLevels=8, RandomSymbols=1,
                 SingleHarmonic=0, NoiseLevel=40, WindowStart=10, EchoDelay=6,
                 EchoGain=7, EchoExtraDelay=4),
    "late window": dict(PhaseMode=1, FrameModulation=1, PhaseLevels=8, RandomSymbols=0,
                        SingleHarmonic=0, NoiseLevel=0, WindowStart=33, EchoDelay=3,
                        EchoGain=15, EchoExtraDelay=10),
    "one harmonic": dict(PhaseMode=2, FrameModulation=1, PhaseLevels=2, RandomSymbols=1,
                         SingleHarmonic=11, NoiseLevel=99, WindowStart=5, EchoDelay=20,
                         EchoGain=12, EchoExtraDelay=0),
    "receiver noise": dict(PhaseMode=3, FrameModulation=1, PhaseLevels=4, RandomSymbols=1,
                           SingleHarmonic=0, NoiseLevel=0, WindowStart=12, EchoDelay=5,
                           EchoGain=0, EchoExtraDelay=0, EbN0=3.5),
}


def read_png(path):
    """The palette indices (rows, columns) and the palette (16, 3) of a
    4-bit palette PNG as the program writes it, read by the window tests'
    reader."""
    palette, rows = compare_picture.read_png(path)
    return np.array(rows, np.uint8), np.array(palette, np.uint8)


def run_program(*arguments, cwd=None):
    """The program's run with these arguments: its exit code, standard
    output and standard error."""
    done = subprocess.run([PROGRAM, *arguments], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120,
                          env={k: v for k, v in os.environ.items()
                               if k not in ("DISPLAY", "WAYLAND_DISPLAY")})
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def program_picture(params, seed, folder):
    """The palette indices and palette of the PNG that the program writes
    for params (through a parameter file that params.write makes) and seed."""
    file = folder / "params.txt"
    params.write(file)
    arguments = ["--params", str(file), "--seed", str(seed), "--no-wait",
                 "--output", str(folder / "picture.png")]
    if params.EbN0 is not None:
        arguments += ["--ebn0", str(params.EbN0)]
    code, out, err = run_program(*arguments)
    assert code == 0, out + err
    return read_png(folder / "picture.png")


@pytest.fixture(params=sorted(CONFIGURATIONS))
def configuration(request):
    """Each parameter set of CONFIGURATIONS in turn."""
    return psk1207m.Parameters(**CONFIGURATIONS[request.param])
