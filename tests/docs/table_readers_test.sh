#!/bin/sh
# Runs table_readers_test.py with the Python the module is built for (the
# one whose numpy and pandas Debian installs), or python3 on PATH when none
# was found. Without a Python at all the test is skipped (exit 77), or
# fails when CI is set.
#
# Usage: table_readers_test.sh PYTHON PROGRAM SOURCE_DIR
python=${1:-$(command -v python3)}
if [ -z "$python" ] || ! [ -x "$python" ]; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: python3 is not installed (CI=$CI)"
        exit 1
    fi
    echo "SKIP: python3 is not installed"
    exit 77
fi
exec "$python" "$(dirname "$0")/table_readers_test.py" "$2" "$3"
