"""Prints the folder, relative to the prefix given, in which this Python
looks for packages below that prefix: of its site folders (the user's
included) the one closest to the prefix. When none lies below it, the
folder that a Python installed under that prefix would use, which this
one finds only through PYTHONPATH; a note on standard error says so."""

import os
import site
import sys
import sysconfig


def main() -> int:
    prefix = os.path.realpath(os.path.expanduser(sys.argv[1]))
    below = []
    for folder in site.getsitepackages() + [site.getusersitepackages()]:
        real = os.path.realpath(folder)
        if real.startswith(prefix.rstrip(os.sep) + os.sep):
            below.append(os.path.relpath(real, prefix))
    if below:
        print(min(below, key=lambda path: path.count(os.sep)))
        return 0
    fallback = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(fallback, prefix))
    print(f"psk1207m: {sys.executable} does not look below {prefix}; "
          f"add {fallback} to PYTHONPATH to import psk1207m", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
