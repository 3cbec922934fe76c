#!/usr/bin/env python3
"""Compares a screenshot of the program's window with its PNG picture.

    compare_picture.py SHOT.xwd PICTURE.png [EXPECTED_SCALE]

SHOT.xwd is what `xwd -id WINDOW` wrote, PICTURE.png the program's 4-bit
palette image of the same run. The window's contents are the picture with
the status strip (STRIP_HEIGHT rows) below it; they must appear at a whole
scale, centred, every picture pixel a solid square in exactly its palette
colour, the strip drawn in palette colours with something on it, and every
window pixel outside the contents in the colour of palette entry 0 (the
background). With EXPECTED_SCALE the scale must be that one.
Exit code 0 when all of that holds; otherwise 1 and a line on what differs.

Only the standard library is used: both formats are decoded here.
"""
import struct
import sys
import zlib

PICTURE_WIDTH = 640
PICTURE_HEIGHT = 480
STRIP_HEIGHT = 53
CONTENT_HEIGHT = PICTURE_HEIGHT + STRIP_HEIGHT


def png_parts(data, what):
    """(header fields of IHDR, palette as (r, g, b) tuples, the joined IDAT data)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{what}: not a PNG file")
    pos = 8
    header = None
    palette = []
    compressed = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    return header, palette, compressed


def png_rows(raw, height, stride, step=1):
    """The unfiltered rows of `raw` (each `stride` bytes after its filter byte)."""
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        line = bytearray(raw[start + 1:start + 1 + stride])
        unfilter(raw[start], line, previous, step)
        rows.append(line)
        previous = line
    return rows


def read_png(path):
    """Returns (palette as a list of (r, g, b), rows of palette indices)."""
    header, palette, compressed = png_parts(open(path, "rb").read(), path)
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (4, 3, 0):
        raise ValueError(f"{path}: expected a non-interlaced 4-bit palette image")
    stride = (width * depth + 7) // 8
    rows = []
    for line in png_rows(zlib.decompress(compressed), height, stride):
        indices = []
        for byte in line:
            indices += [byte >> 4, byte & 0x0F]
        rows.append(indices[:width])
    return palette, rows


def unfilter(kind, line, previous, step=1):
    """Undoes one PNG row filter in place; `step` is the bytes of a pixel
    (below 8 bits a pixel counts as one byte)."""
    for i in range(len(line)):
        left = line[i - step] if i >= step else 0
        up = previous[i]
        upper_left = previous[i - step] if i >= step else 0
        if kind == 0:
            predicted = 0
        elif kind == 1:
            predicted = left
        elif kind == 2:
            predicted = up
        elif kind == 3:
            predicted = (left + up) // 2
        elif kind == 4:
            p = left + up - upper_left
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
            predicted = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
        else:
            raise ValueError(f"unknown PNG filter {kind}")
        line[i] = (line[i] + predicted) & 0xFF


class Shot:
    """A true-colour window dump: its size, its pixels, their encoding."""

    def __init__(self, path):
        data = open(path, "rb").read()
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, pixmap_format, _depth, self.width, self.height, _xoffset,
         byte_order, _unit, _bit_order, _pad, bits_per_pixel, self.bytes_per_line, _visual,
         red_mask, green_mask, blue_mask, _bits_per_rgb, _entries, colour_count) = fields[:20]
        if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
            raise ValueError(f"{path}: expected a 24 or 32 bit ZPixmap dump")
        self.pixels = data[header_size + 12 * colour_count:]
        self.step = bits_per_pixel // 8
        self.order = "little" if byte_order == 0 else "big"
        self.masks = (red_mask, green_mask, blue_mask)
        # The bytes of a pixel that hold colour bits; None when a byte holds
        # only some of its bits with colour, so that only whole pixels compare.
        colour_bits = red_mask | green_mask | blue_mask
        byte_bits = [(colour_bits >> (8 * (k if self.order == "little" else self.step - 1 - k)))
                     & 0xFF for k in range(self.step)]
        self.colour_bytes = [k for k, bits in enumerate(byte_bits) if bits == 0xFF] \
            if all(bits in (0, 0xFF) for bits in byte_bits) else None

    def pixel(self, x, y):
        """(r, g, b) at x, y."""
        at = y * self.bytes_per_line + x * self.step
        value = int.from_bytes(self.pixels[at:at + self.step], self.order)
        return tuple((value & mask) >> ((mask & -mask).bit_length() - 1) for mask in self.masks)

    def row_is(self, y, expected):
        """True when row y holds the pixels `expected` (as encoded() writes
        them), whatever lies outside the colour bits."""
        if self.colour_bytes is None:
            return False
        at = y * self.bytes_per_line
        row = self.pixels[at:at + self.width * self.step]
        return all(row[k::self.step] == expected[k::self.step] for k in self.colour_bytes)

    def encoded(self, colour):
        """The bytes of one pixel of that colour, bits outside the masks clear."""
        value = 0
        for channel, mask in zip(colour, self.masks):
            value |= channel << ((mask & -mask).bit_length() - 1)
        return value.to_bytes(self.step, self.order)


def compare(shot_path, png_path, expected_scale):
    palette, rows = read_png(png_path)
    shot = Shot(shot_path)
    width, height = shot.width, shot.height
    scale = min(width // PICTURE_WIDTH, height // CONTENT_HEIGHT)
    if scale < 1:
        return f"window {width}x{height} is smaller than its contents"
    if expected_scale is not None and scale != expected_scale:
        return f"window {width}x{height} has scale {scale}, expected {expected_scale}"
    left = (width - PICTURE_WIDTH * scale) // 2
    top = (height - CONTENT_HEIGHT * scale) // 2
    background = palette[0]
    colours = set(palette)
    wrong = 0
    first = None
    strip_drawn = 0

    # A row of the dump that holds exactly the row it should be is right;
    # any other row (and the strip's, which may take any palette colour) is
    # looked at pixel by pixel, to count and name what differs.
    pixel_of = [shot.encoded(colour) for colour in palette]
    margin_left = shot.encoded(background) * left
    margin_right = shot.encoded(background) * (width - left - PICTURE_WIDTH * scale)
    background_row = shot.encoded(background) * width
    picture_rows = {}

    for y in range(height):
        py = (y - top) // scale
        if 0 <= py < PICTURE_HEIGHT and y >= top:
            if py not in picture_rows:
                picture_rows[py] = margin_left + b"".join(
                    pixel_of[index] * scale for index in rows[py]) + margin_right
            if shot.row_is(y, picture_rows[py]):
                continue
        elif not (PICTURE_HEIGHT <= py < CONTENT_HEIGHT and y >= top):
            if shot.row_is(y, background_row):
                continue
        for x in range(width):
            px = (x - left) // scale
            inside = 0 <= px < PICTURE_WIDTH and 0 <= py < CONTENT_HEIGHT and \
                x >= left and y >= top
            seen = shot.pixel(x, y)
            if inside and py >= PICTURE_HEIGHT:
                # The strip: its own pixels, in the palette's colours.
                if seen != background:
                    strip_drawn += 1
                if seen in colours:
                    continue
                expected = "a palette colour"
            else:
                expected = palette[rows[py][px]] if inside else background
            if seen != expected:
                wrong += 1
                if first is None:
                    first = f"({x}, {y}) is {seen}, expected {expected}"
    if not strip_drawn:
        return "nothing is drawn in the status strip"
    if wrong:
        return f"{wrong} of {width * height} window pixels differ, first {first} " \
               f"(scale {scale}, picture at {left}, {top})"
    print(f"window {width}x{height}: picture at scale {scale}, offset {left}, {top}, "
          f"all pixels as expected")
    return None


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    expected_scale = int(sys.argv[3]) if len(sys.argv) == 4 else None
    problem = compare(sys.argv[1], sys.argv[2], expected_scale)
    if problem:
        print(problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
