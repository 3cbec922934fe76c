"""Parameters: the accepted values, the program's reader with its
errors, and files written for the program."""

import os
import pickle

import numpy as np
import pytest

import psk1207m
from conftest import SOURCE_DIR, run_program

SAMPLE = SOURCE_DIR / "PSK1207m.txt"


def test_sample_is_the_shipped_file():
    assert psk1207m.Parameters.sample() == psk1207m.Parameters.read(SAMPLE)
    assert psk1207m.Parameters() == psk1207m.Parameters.sample()
    p = psk1207m.Parameters.sample()
    assert (p.PhaseMode, p.PhaseLevels, p.WindowStart, p.EchoDelay) == (1, 4, 10, 5)
    assert p.EbN0 is None
    assert psk1207m.Parameters.fields()[10:] == ["EbN0", "EsN0", "FrequencyOffset", "Fading", "RicianK",
                                                 "Doppler", "PhaseNoise"]


@pytest.mark.parametrize("field, value, accepted", [
    ("PhaseMode", 4, "0 to 3"),
    ("PhaseLevels", 3, "2, 4 or 8"),
    ("SingleHarmonic", 8, "odd"),
    ("WindowStart", -1, "0 to 35"),
    ("EchoDelay", 2.0, "3 to 20"),
    ("EchoGain", "5", "0 to 15"),
    ("EbN0", 40.5, "-10 to 40 in steps of 0.1"),
    ("EbN0", 3.14, "-10 to 40 in steps of 0.1"),
    ("EbN0", "6", "-10 to 40 in steps of 0.1"),
])
def test_a_value_that_is_not_accepted_raises_with_the_accepted_values(field, value, accepted):
    p = psk1207m.Parameters()
    with pytest.raises(ValueError, match=accepted) as raised:
        setattr(p, field, value)
    assert field in str(raised.value) and repr(value) in str(raised.value)
    assert p == psk1207m.Parameters(), "a refused value changes nothing"
    with pytest.raises(ValueError):
        psk1207m.Parameters(**{field: value})


def test_accepted_values_are_kept():
    p = psk1207m.Parameters(PhaseLevels=8, SingleHarmonic=29, EbN0=-10)
    assert (p.PhaseLevels, p.SingleHarmonic, p.EbN0) == (8, 29, -10.0)
    p.EbN0 = 12.3
    assert p.EbN0 == 12.3
    p.EbN0 = None
    assert p.EbN0 is None
    with pytest.raises(TypeError):
        psk1207m.Parameters(Phaselevels=8)


def test_fading_is_set_by_the_names_its_message_gives():
    # The command line's --set Fading=rayleigh, and the names the refusal
    # lists; its number stays accepted, and the repr reads back as Python.
    p = psk1207m.Parameters(Fading="rayleigh", Doppler=0.05)
    assert p.Fading == 1 and p == psk1207m.Parameters(Fading=1, Doppler=0.05)
    p.Fading = "rician"
    assert p.Fading == 2
    assert "Fading='rician'" in repr(p)
    assert eval("psk1207m." + repr(p)) == p
    with pytest.raises(ValueError, match="off, rayleigh or rician"):
        p.Fading = "Rayleigh"
    assert p.Fading == 2


def test_ebn0_and_esn0_are_never_on_together():
    # Like --ebn0 with --esn0 on the command line: refused, in the
    # constructor and on setting, and the parameters stay as they were.
    with pytest.raises(ValueError, match="EsN0 and EbN0 both set the receiver noise"):
        psk1207m.Parameters(EbN0=6, EsN0=7)
    p = psk1207m.Parameters(EbN0=6)
    with pytest.raises(ValueError, match="set EbN0 to None first"):
        p.EsN0 = 7
    assert p.EsN0 is None and p.EbN0 == 6
    p.EbN0 = None
    p.EsN0 = 7
    assert p.EsN0 == 7 and p.EbN0 is None


def test_a_bad_file_raises_with_its_line_field_and_the_programs_explanation(tmp_path):
    lines = SAMPLE.read_bytes().split(b"\r\n")
    lines[60] = b"36 WindowStart"  # line 61
    bad = tmp_path / "bad.txt"
    bad.write_bytes(b"\r\n".join(lines))
    with pytest.raises(psk1207m.ParameterFileError) as raised:
        psk1207m.Parameters.read(bad)
    error = raised.value
    assert (error.line, error.field, error.found) == (61, "WindowStart", "36")
    assert isinstance(error, ValueError)
    code, _, err = run_program("--params", str(bad), "--no-wait")
    assert code != 0
    assert str(error) in err.splitlines()


def test_a_file_of_lf_line_ends_is_refused(tmp_path):
    bad = tmp_path / "lf.txt"
    bad.write_bytes(SAMPLE.read_bytes().replace(b"\r\n", b"\n"))
    with pytest.raises(psk1207m.ParameterFileError, match="LF alone") as raised:
        psk1207m.Parameters.read(bad)
    assert raised.value.field is None


def test_a_missing_file_raises_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        psk1207m.Parameters.read(tmp_path / "none.txt")


def test_a_run_on_number_warns(tmp_path):
    lines = SAMPLE.read_bytes().split(b"\r\n")
    lines[55] = b"105 NoiseLevel"  # line 56
    file = tmp_path / "runon.txt"
    file.write_bytes(b"\r\n".join(lines))
    with pytest.warns(UserWarning, match='line 56: "105" is read as 10'):
        assert psk1207m.Parameters.read(file).NoiseLevel == 10


def test_write_then_read_gives_the_same_values(tmp_path):
    p = psk1207m.Parameters(PhaseMode=3, FrameModulation=0, PhaseLevels=8, RandomSymbols=1,
                            SingleHarmonic=27, NoiseLevel=98, WindowStart=35, EchoDelay=19,
                            EchoGain=14, EchoExtraDelay=9)
    file = tmp_path / "written.txt"
    p.write(file)
    assert psk1207m.Parameters.read(file) == p
    written = file.read_bytes()
    # The sample's text and line ends; only the values differ.
    assert written.count(b"\r\n") == SAMPLE.read_bytes().count(b"\r\n")
    assert b"\n" not in written.replace(b"\r\n", b"")
    assert written.splitlines()[:16] == SAMPLE.read_bytes().splitlines()[:16]
    psk1207m.Parameters.sample().write(file)
    assert file.read_bytes() == SAMPLE.read_bytes()


def test_parameters_copy_and_pickle():
    p = psk1207m.Parameters(PhaseLevels=2, EbN0=7.5)
    q = p.copy()
    q.PhaseLevels = 8
    assert p.PhaseLevels == 2
    assert pickle.loads(pickle.dumps(p)) == p
    assert p != 5 and p != q
    assert "PhaseLevels=2" in repr(p) and "EbN0=7.5" in repr(p)


@pytest.mark.parametrize("path", [True, 1, 1.5, None])
def test_write_refuses_what_is_not_a_path(path, tmp_path):
    # An integer would be taken as a file descriptor, written to and closed.
    os_fds_before = sorted(os.listdir("/proc/self/fd"))
    with pytest.raises(TypeError):
        psk1207m.Parameters().write(path)
    with pytest.raises(TypeError):
        psk1207m.Parameters.read(path)
    assert sorted(os.listdir("/proc/self/fd")) == os_fds_before
    os.fstat(1)  # standard output is still open


def test_a_float_field_is_taken_when_it_is_a_whole_number():
    p = psk1207m.Parameters(PhaseLevels=8.0, WindowStart=np.float64(20))
    assert (p.PhaseLevels, p.WindowStart) == (8, 20)
    assert isinstance(p.PhaseLevels, int)
    p.EchoGain = 3.0
    assert p.EchoGain == 3
    for value in (8.5, float("inf"), float("nan"), 3.0):
        with pytest.raises(ValueError, match=r"PhaseLevels must be 2, 4 or 8, not"):
            psk1207m.Parameters(PhaseLevels=value)
    with pytest.raises(ValueError, match=r"not 8\.5"):
        psk1207m.Parameters(PhaseLevels=8.5)


def test_the_package_namespace_holds_only_its_own_names():
    public = {name for name in dir(psk1207m) if not name.startswith("_")}
    assert public == set(psk1207m.__all__)
