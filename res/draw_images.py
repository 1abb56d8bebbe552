#!/usr/bin/env python3
"""Draws the program's logo and application icons and writes them as PNG files.

Run from anywhere: python3 res/draw_images.py
Writes res/logo.png (110 x 37) and res/icons/sicharo-{16,32,48,128,256}.png, all 8-bit RGBA, not
interlaced. Only the standard library is used (zlib and struct write the PNG by hand). The
scalable icon res/icons/sicharo.svg is drawn by hand from the same shapes (see emblem_colour).
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SIZES = (16, 32, 48, 128, 256)

BLUE = (0x1F, 0x5F, 0xA8)
BLUE_LIGHT = (0x3A, 0x86, 0xD4)
WHITE = (0xFF, 0xFF, 0xFF)
INK = (0x2A, 0x33, 0x40)


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def blend(under, over):
    """Straight-alpha "over" operator on (r, g, b, a) tuples with float alpha 0..1."""
    ur, ug, ub, ua = under
    orr, og, ob, oa = over
    a = oa + ua * (1 - oa)
    if a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda o, u: (o * oa + u * ua * (1 - oa)) / a
    return (mix(orr, ur), mix(og, ug), mix(ob, ub), a)


def in_rounded_rect(x, y, x0, y0, x1, y1, radius):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + radius), x1 - radius)
    cy = min(max(y, y0 + radius), y1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        xa, ya = points[i]
        xb, yb = points[(i + 1) % n]
        if (ya > y) != (yb > y):
            cross = xa + (y - ya) * (xb - xa) / (yb - ya)
            if x < cross:
                inside = not inside
    return inside


def emblem_colour(u, v):
    """The emblem in the unit square: a blue tile with two stacked sheets and an arrow that
    carries the left sheet onto the right one. Returns a straight-alpha colour (floats)."""
    colour = (0.0, 0.0, 0.0, 0.0)
    if in_rounded_rect(u, v, 0.02, 0.02, 0.98, 0.98, 0.2):
        # A gentle vertical gradient.
        t = v
        tile = tuple(BLUE_LIGHT[i] * (1 - t) + BLUE[i] * t for i in range(3))
        colour = blend(colour, tile + (1.0,))
    # The source sheet (left, half transparent) and the copy (right, solid).
    if in_rounded_rect(u, v, 0.14, 0.22, 0.42, 0.78, 0.05):
        colour = blend(colour, WHITE + (0.55,))
    if in_rounded_rect(u, v, 0.58, 0.22, 0.86, 0.78, 0.05):
        colour = blend(colour, WHITE + (1.0,))
    # The arrow from one to the other.
    arrow = [(0.30, 0.44), (0.54, 0.44), (0.54, 0.34), (0.72, 0.50),
             (0.54, 0.66), (0.54, 0.56), (0.30, 0.56)]
    if in_polygon(u, v, arrow):
        colour = blend(colour, BLUE + (1.0,))
    return colour


def render_emblem(size, samples=6):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    r, g, b, a = emblem_colour(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                pixel = (round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                         round(alpha * 255))
            else:
                pixel = (0, 0, 0, 0)
            row.append(pixel)
        rows.append(row)
    return rows


# A small pixel font: the name in a 7-row face, the line below it in a 5-row face.
NAME_GLYPHS = {
    "S": [" ###", "#   ", "#   ", " ## ", "   #", "   #", "### "],
    "i": ["#", " ", "#", "#", "#", "#", "#"],
    "c": ["    ", "    ", " ###", "#   ", "#   ", "#   ", " ###"],
    "h": ["#   ", "#   ", "### ", "#  #", "#  #", "#  #", "#  #"],
    "a": ["    ", "    ", " ## ", "   #", " ###", "#  #", " ###"],
    "r": ["    ", "    ", "# ##", "##  ", "#   ", "#   ", "#   "],
    "o": ["    ", "    ", " ## ", "#  #", "#  #", "#  #", " ## "],
}
SMALL_GLYPHS = {
    "B": ["## ", "# #", "## ", "# #", "## "],
    "A": [" # ", "# #", "###", "# #", "# #"],
    "C": [" ##", "#  ", "#  ", "#  ", " ##"],
    "K": ["# #", "# #", "## ", "# #", "# #"],
    "U": ["# #", "# #", "# #", "# #", "###"],
    "P": ["## ", "# #", "## ", "#  ", "#  "],
}


def draw_text(pixels, text, glyphs, left, top, scale, colour, spacing=1):
    x = left
    for ch in text:
        glyph = glyphs[ch]
        for gy, line in enumerate(glyph):
            for gx, mark in enumerate(line):
                if mark != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        px, py = x + gx * scale + dx, top + gy * scale + dy
                        if 0 <= py < len(pixels) and 0 <= px < len(pixels[0]):
                            pixels[py][px] = colour + (255,)
        x += (len(glyph[0]) + spacing) * scale
    return x


def render_logo():
    width, height = 110, 37
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    emblem = render_emblem(33)
    for y in range(33):
        for x in range(33):
            pixels[2 + y][2 + x] = emblem[y][x]
    end = draw_text(pixels, "Sicharo", NAME_GLYPHS, 42, 5, 2, INK)
    # "BACKUP" spread under the name, and a thin blue rule between them.
    for x in range(42, end - 2):
        pixels[21][x] = BLUE + (255,)
    draw_text(pixels, "BACKUP", SMALL_GLYPHS, 43, 25, 1, BLUE, spacing=3)
    return width, height, pixels


def main():
    width, height, pixels = render_logo()
    write_png(os.path.join(HERE, "logo.png"), width, height, pixels)
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for size in ICON_SIZES:
        # Fewer samples per pixel where pixels are small against the shapes' edges.
        write_png(os.path.join(HERE, "icons", "sicharo-%d.png" % size), size, size,
                  render_emblem(size, samples=6 if size <= 48 else 3))


if __name__ == "__main__":
    main()
