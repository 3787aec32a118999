#!/usr/bin/env python3
"""Gathers the install benchmark's product from files Debian installed here.

    make_bench_product.py OUT_DIR MAIN_PROGRAM

Writes OUT_DIR/manifest.toml and the files it names: MAIN_PROGRAM as the program,
then about 30 MB of large files of mixed kinds (a Windows DLL of Wine's, a native
shared library, headers joined into one text, a gzip file, a Java archive) and a
few small ones. Each large file is cut at 8 MiB. Standard library only.
"""
import glob
import os
import shutil
import sys

CUT = 8 << 20


def first_existing(patterns, at_least):
    for pattern in patterns:
        for path in sorted(glob.glob(pattern)):
            if os.path.isfile(path) and os.path.getsize(path) >= at_least:
                return path
    return None


def copy_cut(src, dst):
    with open(src, 'rb') as f:
        data = f.read(CUT)
    with open(dst, 'wb') as f:
        f.write(data)
    return len(data)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, program = argv[1], argv[2]
    os.makedirs(out, exist_ok=True)
    shutil.copyfile(program, os.path.join(out, 'Bench.exe'))
    kinds = [
        ('wine.dll', ['/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll',
                      '/usr/lib/i386-linux-gnu/wine/i386-windows/*.dll'], 4 << 20),
        ('native.so', ['/usr/lib/x86_64-linux-gnu/libicudata.so*',
                       '/usr/lib/x86_64-linux-gnu/libLLVM*.so*'], 4 << 20),
        ('changelog.gz', ['/usr/share/doc/*/changelog.gz', '/usr/share/doc/*/*.gz'], 1 << 20),
        ('library.jar', ['/usr/share/java/*.jar'], 1 << 20),
    ]
    names = []
    total = 0
    for name, patterns, at_least in kinds:
        src = first_existing(patterns, at_least)
        if src:
            total += copy_cut(src, os.path.join(out, name))
            names.append(name)
    # Headers joined into one text, up to what brings the product to about 30 MB.
    text = bytearray()
    for path in sorted(glob.glob('/usr/include/**/*.h', recursive=True)):
        if len(text) + total >= 30 << 20 or len(text) >= CUT:
            break
        with open(path, 'rb') as f:
            text += f.read()
    with open(os.path.join(out, 'headers.txt'), 'wb') as f:
        f.write(text)
    names.append('headers.txt')
    for i, size in enumerate([700, 4096, 30000]):
        name = 'small%d.txt' % i
        with open(os.path.join(out, name), 'wb') as f:
            f.write((b'small file %d\n' % i) * (size // 14))
        names.append(name)
    lines = ['[product]', 'name = "Bench"', 'version = "1.0"', 'folder = "Velmora Bench"',
             'close_window_class = "BenchNoSuchWindow"', 'startup_args = "|"',
             'uninstall_link_format = "Uninstall %s"', 'installing_format = "Installing %s"',
             'top_color = "#5680AA"', '', '[[files]]', 'name = "uninst.exe"', '',
             '[[files]]', 'name = "Bench.exe"', 'source = "Bench.exe"']
    for name in names:
        lines += ['', '[[files]]', 'name = "%s"' % name, 'source = "%s"' % name]
    with open(os.path.join(out, 'manifest.toml'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
