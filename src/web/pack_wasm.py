#!/usr/bin/python3
"""Packs the module's WebAssembly for the page: gzip at the highest level,
then base64, the text the page inflates with the browser's own
DecompressionStream. The gzip header holds no time and no name, so the same
module makes the same text.

    pack_wasm.py MODULE.wasm OUT.txt
"""
import base64
import gzip
import pathlib
import sys


def main():
    wasm, out = (pathlib.Path(arg) for arg in sys.argv[1:3])
    packed = base64.b64encode(gzip.compress(wasm.read_bytes(), compresslevel=9, mtime=0))
    partial = out.with_name(out.name + ".new")
    partial.write_bytes(packed)
    partial.replace(out)


if __name__ == "__main__":
    main()
