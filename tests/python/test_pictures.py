"""The module's pictures are the program's: the same palette indices as its
PNG for the same parameters and seed, and the same colours."""

import numpy as np

import psk1207m
from conftest import program_picture, read_png


def test_picture_equals_the_programs_png(configuration, tmp_path):
    for seed in (1, 4000000000):
        indices, palette = program_picture(configuration, seed, tmp_path)
        shown = psk1207m.picture(configuration, seed)
        assert shown.shape == (480, 640) and shown.dtype == np.uint8
        assert np.array_equal(shown, indices), f"seed {seed}"
        # The colours the PNG shows, entry 0 in the background colour.
        assert np.array_equal(psk1207m.to_rgb(shown), palette[indices])
        assert np.array_equal(psk1207m.to_rgb(np.asarray(shown)), palette[indices])


def test_a_runs_picture_is_the_picture_of_its_seed():
    params = psk1207m.Parameters(PhaseMode=3, RandomSymbols=1, PhaseLevels=8)
    run = psk1207m.Model(params).run(99)
    assert np.array_equal(run.picture(), psk1207m.picture(params, 99))


def test_repr_png_is_the_picture_in_the_palette(tmp_path):
    params = psk1207m.Parameters(EchoGain=9, NoiseLevel=30)
    run = psk1207m.run(params, 5)
    picture = run.picture()
    for shown in (run, picture):
        (tmp_path / "shown.png").write_bytes(shown._repr_png_())
        indices, palette = read_png(tmp_path / "shown.png")
        assert np.array_equal(indices, picture)
        assert np.array_equal(palette[indices], psk1207m.to_rgb(picture))
    # A part of a picture, or one whose values are no palette indices, is
    # no picture to show.
    assert picture[:10]._repr_png_() is None
    assert (picture * 16)._repr_png_() is None


def test_a_runs_png_is_the_programs_file_byte_for_byte(configuration, tmp_path):
    # With its text entries: the parameters, EbN0 when it is on, the seed
    # and the program, so that the file says which run it is of.
    for seed in (1, 4000000000):
        program_picture(configuration, seed, tmp_path)
        written = (tmp_path / "picture.png").read_bytes()
        shown = psk1207m.run(configuration, seed)._repr_png_()
        assert shown == written, f"seed {seed}"
        assert f"Seed\0{seed}".encode() in shown
        assert (b"EbN0\0" in shown) == (configuration.EbN0 is not None)


def test_palette_and_background():
    assert psk1207m.PALETTE.shape == (16, 3) and psk1207m.PALETTE.dtype == np.uint8
    # Levels 0x00, 0x55, 0xAA and 0xFF only; black first, white last.
    assert set(np.unique(psk1207m.PALETTE)) <= {0x00, 0x55, 0xAA, 0xFF}
    assert psk1207m.PALETTE[0].tolist() == [0, 0, 0]
    assert psk1207m.PALETTE[15].tolist() == [255, 255, 255]
    indices = np.array([[0, 1], [15, 0]], np.uint8)
    assert psk1207m.to_rgb(indices, background=4).tolist() == [
        [[0xAA, 0, 0], [0, 0, 0xAA]], [[255, 255, 255], [0xAA, 0, 0]]]
