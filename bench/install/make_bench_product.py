#!/usr/bin/env python3
"""Gathers the install benchmark's products from files Debian installed here.

    make_bench_product.py OUT_DIR MAIN_PROGRAM [--mixed]

Writes OUT_DIR/manifest.toml and the files it names: MAIN_PROGRAM as the program,
then about 30 MB of large files of mixed kinds (a Windows DLL of Wine's, a native
shared library, headers joined into one text, a gzip file, a Java archive) and a
few small ones, each large file cut at 8 MiB. With --mixed the files are three
tars of about 10 MB: headers (text), Wine's Windows DLLs (PE) and files that are
compressed already (gzip, Java archives, PNG images). Also writes zlib.nsi and
lzma.nsi, installer scripts for makensis that install the same files to the same
places (the default zlib, and solid LZMA). Standard library only; the output
depends only on the files found.
"""
import glob
import io
import os
import shutil
import sys
import tarfile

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


TAR_SIZE = 10 << 20


def write_tar(path, patterns):
    """Whole files in name order until the tar holds about TAR_SIZE bytes."""
    paths = sorted({p for pattern in patterns for p in glob.glob(pattern, recursive=True)
                    if os.path.isfile(p) and not os.path.islink(p)})
    total = 0
    with tarfile.open(path, 'w', format=tarfile.USTAR_FORMAT) as tar:
        for source in paths:
            size = os.path.getsize(source)
            if total + size > TAR_SIZE:
                continue
            info = tarfile.TarInfo(source.lstrip('/')[-99:])
            info.size, info.mtime, info.mode = size, 0, 0o644
            with open(source, 'rb') as f:
                tar.addfile(info, io.BytesIO(f.read()))
            total += size
            if total > TAR_SIZE - (64 << 10):
                break


def mixed_files(out):
    tars = [
        ('text.tar', ['/usr/include/**/*.h']),
        ('pe.tar', ['/usr/lib/i386-linux-gnu/wine/i386-windows/*.dll',
                    '/usr/lib/i386-linux-gnu/wine/i386-windows/*.exe']),
        ('packed.tar', ['/usr/share/doc/**/*.gz', '/usr/share/java/*.jar',
                        '/usr/share/**/*.png']),
    ]
    for name, patterns in tars:
        write_tar(os.path.join(out, name), patterns)
    return [name for name, _ in tars]


def nsis_script(files, compressor, output):
    """Files 1 to 3 in the install folder, the rest in its Samples folder, as the
    setup program places them; no uninstaller, shortcut or registry key."""
    lines = ['Name "Bench"', 'OutFile "%s"' % output, 'InstallDir "$PROGRAMFILES\\Bench NSIS"',
             'RequestExecutionLevel user']
    if compressor:
        lines.append('SetCompressor %s' % compressor)
    lines += ['Section', '  SetOutPath "$INSTDIR"']
    for index, name in enumerate(files, start=1):
        if index == 4:
            lines.append('  SetOutPath "$INSTDIR\\Samples"')
        lines.append('  File "%s"' % name)
    lines.append('SectionEnd')
    return '\n'.join(lines) + '\n'


def main(argv):
    mixed = '--mixed' in argv
    argv = [a for a in argv if a != '--mixed']
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, program = argv[1], argv[2]
    os.makedirs(out, exist_ok=True)
    shutil.copyfile(program, os.path.join(out, 'Bench.exe'))
    if mixed:
        write_manifest(out, mixed_files(out))
        return 0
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
    write_manifest(out, names)
    return 0


def write_manifest(out, names):
    lines = ['[product]', 'name = "Bench"', 'version = "1.0"', 'folder = "Velmora Bench"',
             'close_window_class = "BenchNoSuchWindow"', 'startup_args = "|"',
             'uninstall_link_format = "Uninstall %s"', 'installing_format = "Installing %s"',
             'top_color = "#5680AA"', '', '[[files]]', 'name = "uninst.exe"', '',
             '[[files]]', 'name = "Bench.exe"', 'source = "Bench.exe"']
    for name in names:
        lines += ['', '[[files]]', 'name = "%s"' % name, 'source = "%s"' % name]
    with open(os.path.join(out, 'manifest.toml'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    files = ['Bench.exe'] + names
    for script, compressor in [('zlib', None), ('lzma', '/SOLID lzma')]:
        with open(os.path.join(out, script + '.nsi'), 'w') as f:
            f.write(nsis_script(files, compressor, 'nsis-%s.exe' % script))


if __name__ == '__main__':
    sys.exit(main(sys.argv))
