"""Reads an SVG as XML and prints its page size, then each colour that
strokes a path, as hex, with "solid" or "dashed": one line each, sorted.

    svg_strokes.py FILE
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
if root.tag != "{http://www.w3.org/2000/svg}svg":
    sys.exit("not an SVG: " + root.tag)
print("size", root.get("width"), root.get("height"))
strokes = set()
for path in root.iter("{http://www.w3.org/2000/svg}path"):
    style = dict(item.split(":", 1) for item in path.get("style", "").split(";") if ":" in item)
    colour = re.fullmatch(r"rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)", style.get("stroke", ""))
    if colour is None:
        continue
    hex_colour = "".join("%02x" % round(float(c) * 2.55) for c in colour.groups())
    strokes.add(hex_colour + (" dashed" if "stroke-dasharray" in style else " solid"))
for stroke in sorted(strokes):
    print(stroke)
