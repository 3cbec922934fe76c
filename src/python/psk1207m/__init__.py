"""The engine of psk1207m, the multitone DPSK link simulation, from Python.

A run as numpy arrays, its picture as an array of palette indices, a sweep
of error rates as columns, and the theory of differential detection:

    >>> import psk1207m
    >>> p = psk1207m.Parameters.sample()
    >>> p.PhaseLevels = 8
    >>> run = psk1207m.run(p, seed=7)
    >>> run.decision.shape
    (4, 12)
    >>> psk1207m.picture(p, 7).shape
    (480, 640)

Everything runs the program's own code: a seed gives the same run, and a
picture the same pixels, as ``psk1207m --seed`` does.
"""

from __future__ import annotations

# The package's namespace holds its own names alone (dir(psk1207m)): what it
# uses is imported under private names, and the future import's name goes.
from typing import Any as _Any
from typing import Mapping as _Mapping
from typing import Optional as _Optional
from typing import Sequence as _Sequence
from typing import Tuple as _Tuple
from typing import Union as _Union

import numpy as _np

from ._engine import (
    BACKGROUND,
    PALETTE,
    Counts,
    Model,
    ParameterFileError,
    Parameters,
    Run,
    __version__,
    picture,
    run,
    theory_ser,
)
from . import _engine

del annotations

__all__ = [
    "BACKGROUND",
    "PALETTE",
    "Counts",
    "Model",
    "ParameterFileError",
    "Parameters",
    "Picture",
    "Run",
    "SweepResult",
    "picture",
    "run",
    "sweep",
    "theory_ser",
    "to_rgb",
]


class Picture(_np.ndarray):
    """A run's picture: a (480, 640) uint8 array of palette indices.

    An ordinary numpy array that also knows the palette index its index 0
    shows (``background``) and shows itself in Jupyter as the program's PNG.
    """

    background: int = BACKGROUND

    def __array_finalize__(self, obj: _Any) -> None:
        self.background = getattr(obj, "background", BACKGROUND)

    def _repr_png_(self) -> _Optional[bytes]:
        """The picture as the program's PNG file, or None for an array that
        is no longer a whole picture (a slice, another type, values that
        are no palette indices)."""
        if self.shape != (480, 640) or self.dtype != _np.uint8 or self.max() >= len(PALETTE):
            return None
        return _engine._png(_np.asarray(self), int(self.background))


def to_rgb(indices: _Any, background: _Optional[int] = None) -> _np.ndarray:
    """The colours of a picture's palette indices, as the PNG shows them.

    Returns a uint8 array of the shape of ``indices`` with a last axis of
    3 (red, green, blue): (480, 640, 3) for a picture. Index 0 shows the
    palette colour ``background``: by default the picture's own
    (``Picture.background``), for a plain array that of a run's picture
    (``BACKGROUND``).
    """
    if background is None:
        background = getattr(indices, "background", BACKGROUND)
    if not 0 <= int(background) < len(PALETTE):
        raise ValueError(f"background must be a palette index 0 to 15, not {background!r}")
    colours = _np.array(PALETTE)
    colours[0] = PALETTE[int(background)]
    array = _np.asarray(indices)
    if array.dtype.kind not in "iu":
        raise ValueError("palette indices must be integers")
    if array.size and (array.min() < 0 or array.max() >= len(PALETTE)):
        raise ValueError("palette indices are 0 to 15")
    return colours[array]


class SweepResult(dict):
    """The table of a sweep: a dict of numpy columns under the CSV's names.

    ``pandas.DataFrame(result)`` makes a data frame of it. ``comment`` is
    the CSV's comment line (the sweep's seed, runs and parameters) and
    ``csv`` the whole table exactly as ``psk1207m sweep`` writes it.
    """

    comment: str
    csv: str

    def __init__(self, columns: _Mapping[str, _np.ndarray], comment: str, csv: str) -> None:
        """The columns in the table's order, with its comment line and CSV text."""
        super().__init__(columns)
        self.comment = comment
        self.csv = csv


def sweep(
    params: Parameters,
    vary: _Optional[_Mapping[str, _Union[_Tuple[float, float], _Sequence[float], str]]] = None,
    runs: int = 1000,
    seed: _Optional[int] = None,
    jobs: _Optional[int] = None,
    decision: str = "quantised",
    by_subcarrier: bool = False,
) -> SweepResult:
    """Runs a sweep as ``psk1207m sweep`` does and returns its table.

    ``vary`` names up to three fields, each with its range, for a grid of
    every combination, the first field outermost: a pair ``(FROM, TO)``
    for every accepted value of FROM..TO (EbN0 in steps of 1 dB), a list
    ``[A, B, C]`` of values, or the command line's text (``"0..12:0.5"``,
    ``"2,4,8"``): ``{"EbN0": (0, 14), "PhaseLevels": [2, 4, 8]}``. The
    result has a column per varied field; without ``vary`` the sweep has
    one point. Every point runs ``runs``
    runs, run r with seed ``seed + r`` (``seed`` None: the time of day, as
    the program takes it), on ``jobs`` threads (None: every processor).
    ``decision`` is "quantised" (the picture's) or "exact"; ``by_subcarrier``
    gives a row per point and subcarrier. The receiver noise of ``params``
    (EbN0) holds for every point and adds the theory column.

    The counts are those of ``psk1207m sweep`` with the same arguments.
    The threads run without the interpreter's lock; Ctrl-C raises
    KeyboardInterrupt. Bad arguments raise ValueError with the program's
    explanation.
    """
    columns, comment, csv = _engine._sweep(
        params, dict(vary or {}), runs, seed, jobs, decision, by_subcarrier
    )
    return SweepResult(columns, comment, csv)
