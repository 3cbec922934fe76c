"""Type stubs of psk1207m: the engine of the multitone DPSK link simulation."""

import os
from typing import Sequence, Any, Iterable, List, Mapping, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

#: The 16-colour palette, (16, 3) uint8, read-only.
PALETTE: npt.NDArray[np.uint8]
#: The palette index that index 0 shows in a run's picture.
BACKGROUND: int

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class ParameterFileError(ValueError):
    """A parameter file the program does not accept; str() is the program's explanation."""

    line: int
    field: Optional[str]
    found: str

class Parameters:
    """The ten run parameters and the receiver noise EbN0 (dB, None for off)."""

    PhaseMode: int
    FrameModulation: int
    PhaseLevels: int
    RandomSymbols: int
    SingleHarmonic: int
    NoiseLevel: int
    WindowStart: int
    EchoDelay: int
    EchoGain: int
    EchoExtraDelay: int
    EbN0: Optional[float]
    EsN0: Optional[float]
    # Every field of the program's table is an attribute under its name
    # (Parameters.fields()); those not named above read as this.
    def __getattr__(self, name: str) -> Union[int, float, None]: ...
    def __init__(self, **fields: Union[int, float, None]) -> None: ...
    @staticmethod
    def read(path: _Path) -> Parameters:
        """The parameter file at path, read as the program reads it."""
    @staticmethod
    def sample() -> Parameters:
        """The values of the shipped sample file PSK1207m.txt."""
    def write(self, path: _Path) -> None:
        """Writes a parameter file the program reads (the sample's text, CR LF)."""
    @staticmethod
    def fields() -> List[str]:
        """The field names: the parameter file's in file order, then EbN0."""
    @staticmethod
    def accepted(name: str) -> str:
        """The values the field accepts, in words."""
    def copy(self) -> Parameters: ...
    def __eq__(self, other: object) -> bool: ...

class Counts:
    """Counts of the decisions of many runs, as a sweep counts them."""

    @property
    def runs(self) -> int: ...
    @property
    def symbols(self) -> int: ...
    @property
    def decided(self) -> int: ...
    @property
    def errors(self) -> int: ...
    @property
    def undecided(self) -> int: ...
    @property
    def error_rate(self) -> float:
        """(errors + undecided) / symbols, as the sweep's tables count it."""

class Picture(npt.NDArray[np.uint8]):
    """A run's picture: (480, 640) uint8 palette indices that show as a PNG."""

    background: int
    def _repr_png_(self) -> Optional[bytes]: ...

class Run:
    """One run: arrays indexed [frame - 1, subcarrier - 1], samples [frame - 1, sample - 1]."""

    @property
    def seed(self) -> int: ...
    @property
    def params(self) -> Parameters: ...
    @property
    def rx(self) -> npt.NDArray[np.float64]:
        """(4, 70): the received samples of each frame."""
    @property
    def correlation(self) -> npt.NDArray[np.float64]:
        """(4, 12, 2): in-phase and quadrature correlations."""
    @property
    def amplitude(self) -> npt.NDArray[np.float64]:
        """(4, 12): the spectrum amplitude A."""
    @property
    def q(self) -> npt.NDArray[np.int32]:
        """(4, 12, 2): q_c and q_s; 0 in frame 1."""
    @property
    def dxy(self) -> npt.NDArray[np.int32]:
        """(4, 12, 2): the phase-plane offsets dx and dy; 0 in frame 1."""
    @property
    def phase_step(self) -> npt.NDArray[np.float64]:
        """(4, 12): the phase step sent, radians."""
    @property
    def decision(self) -> npt.NDArray[np.int8]:
        """(4, 12): -1 none, 0 correct, 1 error, under rule; frame 1 has none."""
    @property
    def rule(self) -> str:
        """The decision rule of decision, errors and the picture's marks."""
    @property
    def errors(self) -> int:
        """Wrong decisions of frames 2 to 4 on the subcarriers that carry symbols."""
    @property
    def decided(self) -> int:
        """Decisions of frames 2 to 4 on the subcarriers that carry symbols."""
    def picture(self) -> Picture:
        """The run's picture."""
    def _repr_png_(self) -> bytes:
        """The PNG file that psk1207m --seed seed writes, with its text entries."""

class Model:
    """The tables of one parameter set, kept for many runs."""

    def __init__(self, params: Parameters, decision: str = "quantised") -> None: ...
    @property
    def params(self) -> Parameters: ...
    @property
    def decision(self) -> str: ...
    def run(self, seed: int) -> Run:
        """The run of seed, decided under the model's decision rule."""
    def count(
        self, seeds: Union[Iterable[int], npt.ArrayLike], decision: Optional[str] = None
    ) -> Counts:
        """The decisions of the runs of seeds, counted as a sweep counts them."""

def run(params: Parameters, seed: int, decision: str = "quantised") -> Run:
    """The run that psk1207m --seed seed draws with params."""

def picture(params: Parameters, seed: int, decision: str = "quantised") -> Picture:
    """The picture of the run of params and seed: the pixels of psk1207m's PNG."""

def to_rgb(indices: npt.ArrayLike, background: Optional[int] = None) -> npt.NDArray[np.uint8]:
    """The colours of palette indices as the PNG shows them: (..., 3) uint8."""

class SweepResult(dict[str, npt.NDArray[Any]]):
    """A sweep's table: numpy columns under the CSV's names."""

    comment: str
    csv: str

def sweep(
    params: Parameters,
    vary: Optional[Mapping[str, Union[Tuple[float, float], Sequence[float], str]]] = None,
    runs: int = 1000,
    seed: Optional[int] = None,
    jobs: Optional[int] = None,
    decision: str = "quantised",
    by_subcarrier: bool = False,
) -> SweepResult:
    """Runs a sweep as psk1207m sweep does and returns its table."""

@overload
def theory_ser(levels: int, ebn0_db: float) -> float: ...
@overload
def theory_ser(levels: npt.ArrayLike, ebn0_db: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
