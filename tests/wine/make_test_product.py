#!/usr/bin/env python3
"""Writes the test product of the installer scenarios into a folder:

    make_test_product.py OUT_DIR DIMENSION_EXE HELP_FILE [--big-mb N]

manifest.toml (six files: the uninstaller, the program, a help file, a text in
the install folder, a small sample and a large mixed sample, with a subfolder,
Startup arguments and a samples label) and eight backdrop bitmaps, each a solid
colour of one shared table, so that a screenshot shows each image where it lies.
Standard library only; the output depends only on the arguments.
"""
import os
import random
import shutil
import struct
import sys

# Colours of the test backdrop images, by entry name (r, g, b); the scenarios
# probe for them.
IMAGE_COLOURS = {
    'blue': (0x00, 0x00, 0xC0), 'dimension': (0xC0, 0x00, 0x00), 'logo': (0x00, 0xC0, 0x00),
    'velmora': (0xC0, 0xC0, 0x00), 'topshadow': (0xC0, 0x00, 0xC0), 'orange': (0x00, 0xC0, 0xC0),
    'bluewhite': (0x80, 0x40, 0x00), 'whiteblue': (0x40, 0x00, 0x80),
}
EXTENTS = {'blue': (256, 128), 'dimension': (466, 80), 'logo': (226, 153), 'velmora': (205, 32),
           'topshadow': (64, 11), 'orange': (220, 96), 'bluewhite': (64, 10),
           'whiteblue': (64, 10)}


def table():
    colours = [(0, 0, 0), (255, 255, 255)] + list(IMAGE_COLOURS.values())
    colours += [(i, i, i) for i in range(2, 256)][:256 - len(colours)]
    return colours


def bitmap(name):
    width, height = EXTENTS[name]
    colours = table()
    index = colours.index(IMAGE_COLOURS[name])
    stride = (width + 3) & ~3
    pixels = (bytes([index]) * width + bytes(stride - width)) * height
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(pixels), 0, 0, 256, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in colours)
    offset = 14 + 40 + len(pal)
    return b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + pal + pixels


def mixed_bytes(size, seed):
    """Text-like runs and random stretches: compresses, but not to nothing."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9)))
             for _ in range(500)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.1:
            out += rng.randbytes(rng.randint(16, 256))
        else:
            out += b' '.join(rng.choice(words) for _ in range(rng.randint(5, 40))) + b'\n'
    return bytes(out[:size])


MANIFEST = '''[product]
name = "Prism Kit"
version = "2.5"
folder = "Velmora Prism Kit"
subfolder = "Tools"
close_window_class = "DimensionViewerMain"
samples_label = "sample shapes"
startup_args = "-quiet"
uninstall_link_format = "Uninstall %s"
installing_format = "Installing %s"
top_color = "#5680AA"

[[files]]
name = "uninst.exe"

[[files]]
name = "Prism.exe"
source = "Prism.exe"

[[files]]
name = "Prism.hlp"
source = "Prism.hlp"

[[files]]
name = "ReadMe.txt"
source = "ReadMe.txt"

[[files]]
name = "Cube.dim"
source = "Cube.dim"

[[files]]
name = "Big.dat"
source = "Big.dat"

[backdrop]
'''


def main(argv):
    args = argv[1:]
    big_mb = 4
    if '--big-mb' in args:
        at = args.index('--big-mb')
        big_mb = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, program, help_file = args
    os.makedirs(out, exist_ok=True)
    shutil.copyfile(program, os.path.join(out, 'Prism.exe'))
    shutil.copyfile(help_file, os.path.join(out, 'Prism.hlp'))
    with open(os.path.join(out, 'ReadMe.txt'), 'wb') as f:
        f.write(b'Prism Kit 2.5\r\nA test product of the installer scenarios.\r\n')
    with open(os.path.join(out, 'Cube.dim'), 'wb') as f:
        f.write(mixed_bytes(3000, 1))
    with open(os.path.join(out, 'Big.dat'), 'wb') as f:
        f.write(mixed_bytes(big_mb << 20, 2))
    manifest = MANIFEST
    for name in IMAGE_COLOURS:
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bitmap(name))
        manifest += '%s = "%s.bmp"\n' % (name, name)
    with open(os.path.join(out, 'manifest.toml'), 'w') as f:
        f.write(manifest)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
