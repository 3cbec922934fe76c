"""cmake --install puts the package where its Python finds it below the
prefix, and an installed package imports and runs."""

import os
import site
import subprocess
import sys
import sysconfig
from pathlib import Path

import numpy as np
import pytest

import psk1207m
from conftest import SOURCE_DIR

SITE_FOLDER = SOURCE_DIR / "src" / "python" / "site_folder.py"


def site_folder(prefix):
    done = subprocess.run([sys.executable, str(SITE_FOLDER), str(prefix)],
                          capture_output=True, text=True, check=True)
    return Path(prefix) / done.stdout.strip(), done.stderr


def test_the_folder_below_a_prefix_is_one_this_python_searches():
    searched = {os.path.realpath(f) for f in site.getsitepackages() + [site.getusersitepackages()]}
    prefixes = {sys.prefix, site.getuserbase()}
    prefixes |= {p for p in ("/usr/local",) if any(f.startswith(p + "/") for f in searched)}
    for prefix in prefixes:
        folder, note = site_folder(prefix)
        assert os.path.realpath(folder) in searched, prefix
        assert note == ""


def test_an_install_below_another_prefix_imports_through_pythonpath(tmp_path):
    cmake, build = os.environ.get("PSK_CMAKE"), os.environ.get("PSK_BUILD_DIR")
    if not cmake or not build:
        pytest.skip("PSK_CMAKE and PSK_BUILD_DIR name the build to install")
    prefix = tmp_path / "prefix"
    done = subprocess.run([cmake, "--install", build, "--prefix", str(prefix)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    folder = Path(sysconfig.get_path("platlib", "posix_prefix",
                                     vars={"base": str(prefix), "platbase": str(prefix)}))
    assert str(folder) in done.stdout + done.stderr, "the install names where it went"
    package = folder / "psk1207m"
    assert {"__init__.py", "__init__.pyi", "py.typed"} <= {p.name for p in package.iterdir()}
    script = ("import psk1207m, sys; "
              "sys.stdout.buffer.write(psk1207m.picture(psk1207m.Parameters(), 11).tobytes()); "
              "print(psk1207m.__file__, file=sys.stderr)")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    run = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True,
                         env={**env, "PYTHONPATH": str(folder)})
    assert run.returncode == 0, run.stderr.decode()
    assert run.stderr.decode().strip() == str(package / "__init__.py")
    shown = np.frombuffer(run.stdout, np.uint8).reshape(480, 640)
    assert np.array_equal(shown, psk1207m.picture(psk1207m.Parameters(), 11))
