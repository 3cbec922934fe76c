"""examples/ser_curve.py draws its figure."""

import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR


def test_ser_curve_draws_its_figure(tmp_path):
    if not os.environ.get("CI"):
        pytest.importorskip("matplotlib", reason="python3-matplotlib draws the example's figure")
    figure = tmp_path / "ser.png"
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "ser_curve.py"), str(figure)],
                          env={**os.environ, "MPLBACKEND": "Agg"}, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert figure.stat().st_size > 10000
