#!/usr/bin/python3
"""Packs the module's WebAssembly for the page: gzipped by zopfli, a
twentieth smaller than gzip's highest level, then written five characters
for every four bytes in the 85 characters of
ALPHABET (module_loader.js holds the same), the text the page decodes and
inflates with the browser's own DecompressionStream. Base64 would take six
in every hundred characters more. The alphabet holds no "<", so the text
can neither end its element nor open a comment in it. zopfli's gzip
header holds no time and no name, so the same module makes the same text.

    pack_wasm.py ZOPFLI MODULE.wasm OUT.txt
"""
import pathlib
import subprocess
import sys

# The first 85 characters of ASCII from "!" to "~" without '"', "&", "'",
# "<" and "\" (so not "{", "|", "}" and "~").
ALPHABET = "".join(c for c in map(chr, range(33, 127)) if c not in "\"&'<\\")[:85]


def pack(data):
    """Each four bytes, big-endian, as five digits of base 85, most
    significant first; the last group padded with zero bytes, and the
    number of bytes first, in decimal, followed by a space."""
    digits = []
    padded = data + bytes(-len(data) % 4)
    for at in range(0, len(padded), 4):
        value = int.from_bytes(padded[at:at + 4], "big")
        group = []
        for _ in range(5):
            value, digit = divmod(value, 85)
            group.append(ALPHABET[digit])
        digits.append("".join(reversed(group)))
    return f"{len(data)} " + "".join(digits)


def main():
    zopfli, wasm, out = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    packed = pack(subprocess.run([zopfli, "--gzip", "-c", str(wasm)], check=True, capture_output=True).stdout)
    partial = out.with_name(out.name + ".new")
    partial.write_text(packed, encoding="ascii")
    partial.replace(out)


if __name__ == "__main__":
    main()
