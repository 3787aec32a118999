#!/usr/bin/env python3
"""Draws the uninstaller's icon (icon group 301): one 32 x 32 image of 16
colours, a program window with a red removal mark.

    python3 resources/make_uninstaller_icon.py resources/uninstaller.ico

Standard library only; the same bytes on every run.
"""
import struct
import sys

SIZE = 32

# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, NAVY, SILVER, GREY, RED, BLUE, WHITE = 0, 1, 4, 7, 8, 9, 12, 15


def draw():
    """Returns rows (top first) of palette indexes, None where transparent."""
    px = [[None] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # The program's window: a frame, a title bar with a close box, a white page
    # with a few lines of text and a shadow.
    rect(4, 5, 27, 25, GREY)
    rect(2, 3, 25, 23, BLACK)
    rect(3, 4, 24, 7, NAVY)
    rect(4, 5, 14, 6, BLUE)
    rect(22, 5, 23, 6, SILVER)
    rect(3, 8, 24, 22, WHITE)
    for y in (11, 14, 17):
        rect(6, y, 19, y, SILVER)

    # The removal mark: a red disc with a white cross, over the lower right corner.
    cx, cy, r = 22.5, 23.5, 7.6
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
            if d2 <= r * r:
                px[y][x] = MAROON if d2 > (r - 1.2) ** 2 else RED
    for i in range(-3, 4):
        for dx in (0, 1):
            x = int(cx - 0.5) + i + dx
            px[int(cy - 0.5) + i][x] = WHITE
            px[int(cy - 0.5) - i][x] = WHITE
    return px


def icon_bytes(px):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         SIZE * SIZE // 2 + SIZE * SIZE // 8, 0, 0, 16, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom-up
        for x in range(0, SIZE, 2):
            hi, lo = row[x], row[x + 1]
            pixels.append(((hi or 0) << 4) | (lo or 0))
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    image = header + colours + bytes(pixels) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr)
        return 0 if len(argv) == 2 else 2
    with open(argv[1], "wb") as out:
        out.write(icon_bytes(draw()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
