#!/usr/bin/env python3
"""Draws the demo product's eight backdrop bitmaps.

    python3 make_backdrop.py OUTPUT_DIR

Writes blue.bmp, dimension.bmp, logo.bmp, velmora.bmp, topshadow.bmp, orange.bmp,
bluewhite.bmp and whiteblue.bmp: 8 bits per pixel, one shared 256-colour table
(the installer draws every image through the palette of the first one). The output
depends on nothing but this file, so the committed bitmaps can be checked against a
fresh run. Standard library only. With --preview it lays the images out on a
desktop of the given size, as the installer does, and writes that picture instead.
"""
import math
import os
import struct
import sys

WHITE = (255, 255, 255)
BAND = (0x56, 0x80, 0xAA)       # the installer paints its middle band in this colour
NAVY = (0x0B, 0x1F, 0x44)
SKY = (0x2F, 0xA4, 0xD9)
ORANGE = (0xF7, 0x94, 0x1D)
EMBER = (0xB3, 0x47, 0x00)
SHADOW = (0x30, 0x30, 0x30)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ramp(stops, count):
    """count colours spread evenly over the piecewise-linear path through stops."""
    out = []
    for n in range(count):
        pos = n / (count - 1) * (len(stops) - 1)
        i = min(int(pos), len(stops) - 2)
        out.append(tuple(int(round(c)) for c in mix(stops[i], stops[i + 1], pos - i)))
    return out


def build_palette():
    colours = [(0, 0, 0), WHITE, BAND]
    colours += ramp([WHITE, (0x9D, 0xB6, 0xD2), BAND, NAVY], 86)
    colours += ramp([WHITE, (0xFB, 0xCB, 0x8E), ORANGE, EMBER], 64)
    colours += ramp([WHITE, SHADOW], 40)
    colours += ramp([WHITE, SKY, NAVY], 40)
    colours += ramp([BAND, ORANGE], 12)
    colours += ramp([SKY, ORANGE], 11)
    assert len(colours) == 256, len(colours)
    return colours


PALETTE = build_palette()
_nearest = {}


def index_of(rgb):
    key = tuple(int(round(c)) for c in rgb)
    hit = _nearest.get(key)
    if hit is None:
        hit = min(range(256), key=lambda i: sum((PALETTE[i][k] - key[k]) ** 2 for k in range(3)))
        _nearest[key] = hit
    return hit


# 5x7 capitals for the lettering.
GLYPHS = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'I': ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'V': ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    ' ': ["00000"] * 7,
}


def text_coverage(text, cell, gap, slant):
    """Returns (width, height, coverage(x, y) -> 0..1) for text in blocky capitals.

    cell: pixels per glyph dot; slant: horizontal shift per pixel of height (italic).
    Coverage is 4x4 supersampled so that edges come out smooth."""
    height = 7 * cell
    advance = 5 * cell + gap
    width = len(text) * advance - gap + int(math.ceil(slant * height))

    def dot(px, py):
        # Undo the slant: rows further up are shifted right.
        px -= slant * (height - py)
        if px < 0 or py < 0 or py >= height:
            return False
        g, gx = divmod(int(px), advance)
        if g >= len(text) or gx >= 5 * cell:
            return False
        return GLYPHS[text[g]][int(py) // cell][gx // cell] == '1'

    def coverage(x, y):
        hits = 0
        for sy in range(4):
            for sx in range(4):
                hits += dot(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
        return hits / 16

    return width, height, coverage


class Image:
    def __init__(self, width, height, fill=WHITE):
        self.width, self.height = width, height
        self.rgb = [[fill] * width for _ in range(height)]

    def paint(self, fn):
        for y in range(self.height):
            row = self.rgb[y]
            for x in range(self.width):
                row[x] = fn(x, y, row[x])

    def stamp(self, coverage, w, h, left, top, colour_at):
        for y in range(h):
            for x in range(w):
                c = coverage(x, y)
                if c > 0 and 0 <= top + y < self.height and 0 <= left + x < self.width:
                    under = self.rgb[top + y][left + x]
                    self.rgb[top + y][left + x] = mix(under, colour_at(x, y), c)

    def bmp(self):
        stride = (self.width + 3) & ~3
        pixels = bytearray()
        for y in range(self.height - 1, -1, -1):   # bottom-up rows
            pixels += bytes(index_of(c) for c in self.rgb[y])
            pixels += bytes(stride - self.width)
        table = b''.join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
        offset = 14 + 40 + len(table)
        info = struct.pack('<IiiHHIIiiII', 40, self.width, self.height, 1, 8, 0,
                           len(pixels), 2835, 2835, 256, 0)
        head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
        return head + info + table + bytes(pixels)


def top_shadow(y):
    """The soft shade along the top edge of the screen, shared by TOPSHADOW and ORANGE."""
    return mix((0xC8, 0xCC, 0xD2), WHITE, (y / 10.0) ** 0.8)


def blue():
    # Drawn only in palette mode, tiled up from the bottom in rows that do not line up
    # with each other, so it is the band colour itself, exactly as a palette entry.
    return Image(256, 128, BAND)


def dimension():
    img = Image(466, 80)
    w, h, cov = text_coverage("DIMENSION", 7, 6, 0.18)
    left, top = 6, 6
    img.stamp(cov, w, h, left + 4, top + 4, lambda x, y: (0xB4, 0xBE, 0xCA))   # shadow
    img.stamp(cov, w, h, left, top, lambda x, y: mix(SKY, NAVY, y / h))
    # An orange sweep under the title, thick on the left and thinning out.
    base = top + h + 8

    def sweep(x, y, under):
        t = x / 466.0
        centre = base + 3 * math.sin(t * math.pi)
        half = 4.5 * (1 - t) + 0.6
        d = abs(y - centre)
        if d > half + 1:
            return under
        return mix(under, mix(ORANGE, EMBER, t), min(1.0, half + 1 - d))

    img.paint(sweep)
    return img


def cube_colour(x, y, cx, cy, size):
    """An isometric cube seen from above: white top, orange left face, sky-blue right
    face; None outside. (cx, cy) is the near corner where the three faces meet."""
    dx, dy, s, k = x - cx, y - cy, size, 0.5
    if abs(dx) / s + abs(dy + s * k) / (s * k) <= 1:
        return mix(WHITE, (0xDD, 0xE6, 0xF2), (dy + s) / s)
    if -s <= dx <= 0 and dx * k <= dy <= s + dx * k:
        return mix(ORANGE, EMBER, (dy - dx * k) / s)
    if 0 < dx <= s and -dx * k <= dy <= s - dx * k:
        return mix(SKY, NAVY, 0.2 + 0.6 * (dy + dx * k) / s)
    return None


def logo():
    # Only the left 175 columns are on screen; the bottom 61 rows lie on the white
    # strip, the rows above on the blue band, with the band's soft lower edge.
    img = Image(226, 153)

    def background(x, y, _):
        if y < 82:
            return BAND
        if y < 92:
            return bluewhite_row(y - 82)
        return WHITE

    img.paint(background)
    cx, cy, size = 88, 80, 46
    # A soft glow behind the cube.
    img.paint(lambda x, y, under: mix(under, WHITE, 0.35 * max(0.0, 1 - math.hypot(x - cx, y - cy) / 75)))

    def cube(x, y, under):
        hits = []
        for sy in range(3):
            for sx in range(3):
                c = cube_colour(x + (sx + 0.5) / 3, y + (sy + 0.5) / 3, cx, cy, size)
                if c is not None:
                    hits.append(c)
        if not hits:
            return under
        avg = tuple(sum(c[i] for c in hits) / len(hits) for i in range(3))
        return mix(under, avg, len(hits) / 9)

    img.paint(cube)
    return img


def velmora():
    img = Image(205, 32)
    w, h, cov = text_coverage("VELMORA", 3, 3, 0.0)
    left, top = 30, (32 - h) // 2
    img.stamp(cov, w, h, left, top, lambda x, y: mix(BAND, NAVY, y / h))
    # A small orange mark in front of the name.
    img.paint(lambda x, y, under: mix(under, ORANGE, max(0.0, min(1.0, 10.5 - math.hypot(x - 13, y - 16)))))
    img.paint(lambda x, y, under: mix(under, WHITE, max(0.0, min(1.0, 4.5 - math.hypot(x - 10, y - 13)))))
    return img


def topshadow():
    img = Image(64, 11)
    img.paint(lambda x, y, _: top_shadow(y))
    return img


def orange():
    # The top right corner: an orange wave that rises from the right edge.
    img = Image(220, 96)

    def f(x, y, _):
        under = top_shadow(y) if y < 11 else WHITE
        edge = 96 - 70 * (1 - math.cos(math.pi * x / 220)) / 2 - 12   # height of the wave at x
        if y < edge - 1:
            return under
        colour = mix(ORANGE, EMBER, (y - edge) / 90 + x / 600)
        return mix(under, colour, min(1.0, y - edge + 1) * min(1.0, x / 40))

    img.paint(f)
    # A thin light line riding on the wave.
    def line(x, y, under):
        edge = 96 - 70 * (1 - math.cos(math.pi * x / 220)) / 2 - 12
        d = abs(y - (edge + 7))
        return mix(under, (0xFD, 0xD9, 0xA8), max(0.0, 1.2 - d) * min(1.0, x / 60))

    img.paint(line)
    return img


def bluewhite_row(y):
    return mix(BAND, WHITE, ((y + 1) / 10.0) ** 1.4)


def bluewhite():
    img = Image(64, 10)
    img.paint(lambda x, y, _: bluewhite_row(y))
    return img


def whiteblue():
    img = Image(64, 10)
    img.paint(lambda x, y, _: mix(WHITE, BAND, ((y + 1) / 10.0) ** 0.7))
    return img


IMAGES = [
    ("blue.bmp", blue), ("dimension.bmp", dimension), ("logo.bmp", logo),
    ("velmora.bmp", velmora), ("topshadow.bmp", topshadow), ("orange.bmp", orange),
    ("bluewhite.bmp", bluewhite), ("whiteblue.bmp", whiteblue),
]


def preview(width, height, path):
    """The backdrop as the installer lays it out on a width x height desktop (PPM)."""
    screen = [[WHITE if y < 96 or y >= height - 61 else BAND for x in range(width)]
              for y in range(height)]
    drawn = {name: draw() for name, draw in IMAGES}
    w, h = width, height
    # name, x, y, tiling (as the installer places them; BLUE only shows in palette mode)
    places = [("blue.bmp", w - 256, h - 189, "block"), ("dimension.bmp", 10, 12, ""),
              ("logo.bmp", w - 175, h - 153, ""), ("velmora.bmp", 10, h - 45, ""),
              ("topshadow.bmp", 414 if w - 64 < 478 else w - 64, 0, "strip"),
              ("orange.bmp", 478 if w - 220 < 478 else w - 220, 0, ""),
              ("bluewhite.bmp", w - 239, h - 71, "strip"), ("whiteblue.bmp", w - 64, 96, "strip")]
    for name, x0, y0, tiling in places:
        img = drawn[name]
        y = y0
        while True:
            x = x0
            while True:
                for iy in range(img.height):
                    for ix in range(img.width):
                        if 0 <= x + ix < width and 0 <= y + iy < height:
                            screen[y + iy][x + ix] = PALETTE[index_of(img.rgb[iy][ix])]
                if not tiling or x <= 0:
                    break
                x -= img.width
            if tiling != "block" or y <= 97:
                break
            y = max(y - img.height, 97)
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height))
        f.write(bytes(int(c) for row in screen for px in row for c in px))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--preview":
        preview(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
        return 0
    usage = ("usage: make_backdrop.py OUTPUT_DIR\n"
             "       make_backdrop.py --preview WIDTH HEIGHT FILE.ppm\n")
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        sys.stdout.write(usage)
        return 0
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.stderr.write(usage)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in IMAGES:
        data = draw().bmp()
        tmp = os.path.join(out, name + ".tmp")
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
