#!/usr/bin/env python3
"""Makes the Windows program's icon file (.ico) from the icon PNGs, at build time.

Usage: make_icon.py OUTPUT.ico ICON.png...

Each PNG (8-bit RGBA, not interlaced, as res/draw_images.py writes them) becomes one image of the
icon, in the order given. Images up to 48 pixels are stored as 32-bit bitmaps with their alpha and
a mask, the form every reader of icons understands (the system's icon loader on any version, the
program's window and task bar, tools that show a program's icons); larger ones stay PNG, as icons
allow for them, which keeps the 256-pixel image at a few kilobytes instead of a quarter megabyte.
Only the standard library is used.
"""

import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
LARGEST_BITMAP = 48


def read_png(data, name):
    """Returns (width, height, rows) of an 8-bit RGBA PNG; rows are bytes of width * 4."""
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("%s: not a PNG file" % name)
    pos = len(PNG_SIGNATURE)
    header = None
    compressed = bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("%s: no image header" % name)
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise ValueError("%s: only 8-bit RGBA without interlacing is read here" % name)
    raw = zlib.decompress(bytes(compressed))
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise ValueError("%s: the image data has the wrong size" % name)
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 0:
                predicted = 0
            elif kind == 1:
                predicted = left
            elif kind == 2:
                predicted = up
            elif kind == 3:
                predicted = (left + up) // 2
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predicted = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            else:
                raise ValueError("%s: unknown filter %d in row %d" % (name, kind, y))
            row[i] = (row[i] + predicted) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def bitmap_image(width, height, rows):
    """The icon image as a bitmap: header, BGRA pixels bottom-up, then the mask (1 = see-through)."""
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((width + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: make_icon.py OUTPUT.ico ICON.png...\n")
        return 2
    images = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        width, height, rows = read_png(data, name)
        if width != height or not 1 <= width <= 256:
            raise ValueError("%s: an icon image is square, 1 to 256 pixels" % name)
        image = data if width > LARGEST_BITMAP else bitmap_image(width, height, rows)
        images.append((width, image))
    # The directory: a header, one entry per image (a size of 256 is written as 0), the images.
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for size, image in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for _, image in images:
        out += image
    with open(argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
