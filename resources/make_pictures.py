#!/usr/bin/env python3
"""Draws the setup program's own pictures.

    python3 make_pictures.py OUTPUT_DIR

Writes welcome.bmp (bitmap 103: 129 x 190, 8 bits per pixel, 204 colours),
welcome_palette.bmp (bitmap 107: the same picture in 8 colours that palette
displays show unchanged) and installer.ico (icon group 104: two 32 x 32 icons,
16 and 256 colours). The picture is a box standing on a blue ground. The output
depends on nothing but this file, so the committed files can be checked against
a fresh run. Standard library only.
"""
import os
import struct
import sys

WIDTH, HEIGHT = 129, 190
BAND = (0x56, 0x80, 0xAA)
NAVY = (0x0B, 0x1F, 0x44)
WHITE = (255, 255, 255)
ORANGE = (0xF7, 0x94, 0x1D)
EMBER = (0xB3, 0x47, 0x00)
SAND = (0xFB, 0xCB, 0x8E)

# The box's faces in picture coordinates (top-down): a front square, a top and a
# right side drawn as parallelograms. Its front face covers the picture's centre.
FRONT = (34, 80, 84, 130)          # left, top, right, bottom
DEPTH = 22                         # the receding edges go up and right by this much

# The sixteen colours every palette display keeps, in the usual order.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def region(x, y):
    """Which part of the picture a pixel belongs to."""
    left, top, right, bottom = FRONT
    if left <= x < right and top <= y < bottom:
        return 'front'
    # Top face: above the front, sheared right as it goes up.
    rise = top - y
    if 0 < rise <= DEPTH and left + rise <= x < right + rise:
        return 'top'
    # Right face: right of the front, sheared up as it goes right.
    run = x - right + 1
    if 0 < run <= DEPTH and top - run < y < bottom - run:
        return 'side'
    return 'ground'


def steps(t, count):
    """t held to count + 1 levels, so the picture keeps within its table."""
    return round(min(1.0, max(0.0, t)) * count) / count


def full_picture():
    """Rows of (r, g, b), top-down, in the full palette of bitmap 103."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            part = region(x, y)
            if part == 'front':
                row.append(ORANGE)
            elif part == 'top':
                row.append(mix(SAND, ORANGE, steps((x - FRONT[0]) / 80, 30)))
            elif part == 'side':
                row.append(mix(EMBER, ORANGE, steps((FRONT[3] - y) / 80, 30)))
            else:
                row.append(mix(BAND, NAVY, steps(y / (HEIGHT - 1), 120)))
        rows.append(row)
    return rows


def palette_of(rows, count):
    colours = []
    for row in rows:
        for c in row:
            if c not in colours:
                colours.append(c)
    # Fill the table up to its stated size with a ramp that no pixel uses.
    n = 0
    while len(colours) < count:
        extra = mix(WHITE, BAND, n / 64)
        n += 1
        if extra not in colours:
            colours.append(extra)
    assert len(colours) == count, len(colours)
    return colours


PALETTE8 = [(0, 0, 0), (255, 255, 255), (0, 0, 128), (0, 0, 255), (0, 128, 128),
            (192, 192, 192), (128, 128, 128), (0, 255, 255)]


def reduced_picture():
    """The same picture in the eight colours of bitmap 107, with an ordered dither
    on the ground; the box's front is black, which no display maps the full picture's orange to."""
    bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            part = region(x, y)
            if part == 'front':
                row.append((0, 0, 0))
            elif part == 'top':
                row.append((255, 255, 255))
            elif part == 'side':
                row.append((128, 128, 128))
            else:
                t = y / (HEIGHT - 1)
                light, dark = ((0, 0, 255), (0, 0, 128))
                row.append(dark if t * 16 > bayer[y % 4][x % 4] + 0.5 else light)
        rows.append(row)
    return rows


def bitmap_8bit(rows, colours):
    width, height = len(rows[0]), len(rows)
    index = {c: i for i, c in enumerate(colours)}
    stride = (width + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytes(index[c] for c in row)
        pixels += line + bytes(stride - width)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in colours)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(pixels), 2835, 2835,
                       len(colours), 0)
    offset = 14 + len(info) + len(table)
    header = b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset)
    return header + info + table + bytes(pixels)


def nearest(colour, table):
    return min(range(len(table)),
               key=lambda i: sum((colour[k] - table[i][k]) ** 2 for k in range(3)))


def icon_rows(size):
    """A small box on a clear ground: (r, g, b) or None where the icon is clear."""
    scale = size / 32
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x / scale, y / scale
            if 4 <= px < 20 and 12 <= py < 28:
                row.append(ORANGE)
            elif 0 < 12 - py <= 8 and 4 + (12 - py) <= px < 20 + (12 - py):
                row.append(SAND)
            elif 0 < px - 19 <= 8 and 12 - (px - 19) < py < 28 - (px - 19):
                row.append(EMBER)
            else:
                row.append(None)
        rows.append(row)
    return rows


def icon_image(rows, bits, table):
    size = len(rows)
    count = 1 << bits
    table = list(table) + [(0, 0, 0)] * (count - len(table))
    xor_stride = ((size * bits + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        values = [0 if c is None else nearest(c, table) for c in row]
        line = bytearray(xor_stride)
        if bits == 8:
            line[:size] = bytes(values)
        else:
            for x, v in enumerate(values):
                line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        xor += line
        bitsline = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is None:
                bitsline[x // 8] |= 0x80 >> (x % 8)
        mask += bitsline
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, len(xor) + len(mask),
                       0, 0, 0, 0)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in table)
    return info + colours + bytes(xor) + bytes(mask)


def icon_file():
    rows = icon_rows(32)
    ramp = [mix(SAND, EMBER, i / 200) for i in range(201)]
    images = [(icon_image(rows, 4, VGA), 16, 4), (icon_image(rows, 8, VGA + ramp + [ORANGE]), 0, 8)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for data, colour_count, bits in images:
        out += struct.pack('<BBBBHHII', 32, 32, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    for data, _, _ in images:
        out += data
    return out


def main(argv):
    if len(argv) != 2 or argv[1] in ('-h', '--help'):
        print(__doc__.strip(), file=sys.stderr if len(argv) != 2 else sys.stdout)
        return 0 if len(argv) == 2 else 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    full = full_picture()
    reduced = reduced_picture()
    files = {
        'welcome.bmp': bitmap_8bit(full, palette_of(full, 204)),
        'welcome_palette.bmp': bitmap_8bit(reduced, PALETTE8),
        'installer.ico': icon_file(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
