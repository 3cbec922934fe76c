#!/usr/bin/python3
"""Lists the angles at which the run tables keep glibc's cos and sin.

The run tables once took cos and sin from glibc (2.36), and at a few of
their angles glibc's value is not the double nearest the exact one. The
model's own CosSinOf gives the nearest doubles, but keeps glibc's values
at those angles so that every run and picture keeps its bits. This prints
them in the form of src/model/hot/elementary_kept_angles.inc: every angle that
the tables take (as tests/tools/table_angles.cpp prints them) at which
glibc's cos or sin differs from the nearest double to the exact value
(worked out with mpmath in 200-bit arithmetic), with glibc's two values.

    tools/kept_angles.py BUILD/tests/psk_table_angles > src/model/hot/elementary_kept_angles.inc

Run it with the glibc the tables' values came from (Debian 12's 2.36):
Python's math.cos and math.sin are the C library's.
"""
import math
import subprocess
import sys

import mpmath

mpmath.mp.prec = 200

Header = """\
// The angles of the run tables at which glibc 2.36's cos or sin is not the
// nearest double, with glibc's cosine and sine, which the tables keep
// (elementary.cpp). Written by tools/kept_angles.py; to write it again,
// with Debian 12's glibc and python3-mpmath, from a build with the tests:
//   tools/kept_angles.py build/dev/tests/psk_table_angles > src/model/hot/elementary_kept_angles.inc
"""


def nearest(value):
    """The double nearest an mpmath number of 200 bits: of the double that
    float() gives and its two neighbours, the one at the least distance
    (worked out in 200 bits, so that only a value within 2^-150 of half-way
    could be misplaced; none of the tables' is)."""
    guess = float(value)
    candidates = (math.nextafter(guess, -math.inf), guess, math.nextafter(guess, math.inf))
    return min(candidates, key=lambda c: abs(mpmath.mpf(c) - value))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tools/kept_angles.py PATH_TO_psk_table_angles")
    listing = subprocess.run([sys.argv[1]], check=True, stdout=subprocess.PIPE, text=True).stdout
    angles = sorted({float.fromhex(line) for line in listing.split()})
    if not angles:
        sys.exit("kept_angles.py: the table angles' program listed no angle")
    print(Header, end="")
    for angle in angles:
        x = mpmath.mpf(angle)
        glibc = (math.cos(angle), math.sin(angle))
        if glibc != (nearest(mpmath.cos(x)), nearest(mpmath.sin(x))):
            print(f"{{{angle.hex()}, {{{glibc[0].hex()}, {glibc[1].hex()}}}}},")


if __name__ == "__main__":
    main()
