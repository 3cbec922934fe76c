#!/bin/sh
# Runs one file of the Python module's tests under pytest, with the build
# tree's package first on the path. Skipped (77) when the module was not
# built or the interpreter lacks numpy or pytest; a failure when CI is set.
#
# Usage: run_pytest.sh PYTHON BUILT PACKAGE_DIR PROGRAM SOURCE_DIR TEST_FILE
python=$1 built=$2 package=$3 program=$4 source=$5 file=$6

skip() {
    echo "skipped: $*"
    if [ -n "${CI:-}" ]; then
        echo "FAIL: CI is set, so the Python tests must run" >&2
        exit 1
    fi
    exit 77
}

[ "$built" = ON ] || skip "the module psk1207m was not built (needs pybind11-dev and python3-dev)"
[ -n "$python" ] && "$python" -c 'import numpy, pytest' 2>/dev/null ||
    skip "${python:-python3} lacks numpy or pytest (python3-numpy, python3-pytest)"

PYTHONPATH=$package${PYTHONPATH:+:$PYTHONPATH} PYTHONDONTWRITEBYTECODE=1 \
    PSK_PROGRAM=$program PSK_SOURCE_DIR=$source \
    exec "$python" -m pytest -q -p no:cacheprovider --rootdir "$(dirname "$file")" "$file"
