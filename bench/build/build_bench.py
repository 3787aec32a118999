#!/usr/bin/env python3
"""The timing half of build_bench.sh.

    build_bench.py WORK GLUEPACK ROUNDS JOBS SCALE

WORK/product holds manifest.toml and its files. Each build's CPU time and peak
memory come from GNU time, its worker processes included.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time
import tomllib


def measured(args, cwd):
    """Wall seconds, CPU seconds and peak MB of one run, which must succeed. GNU time
    starts it: a child forked from Python would count Python's pages in its peak."""
    usage = os.path.join(cwd, 'usage.txt')
    start = time.perf_counter()
    result = subprocess.run(['/usr/bin/time', '-f', '%U %S %M', '-o', usage, *args], cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("build_bench: %s failed: %s" % (args[0], result.stderr.decode()))
    with open(usage) as f:
        user, system, peak = f.read().split()[-3:]
    return wall, float(user) + float(system), int(peak) / 1024


def nsis_script(product, files, output):
    lines = ['Name "Bench"', 'OutFile "%s"' % output, 'InstallDir "$PROGRAMFILES\\Bench"',
             'RequestExecutionLevel user', 'Section', 'SetOutPath "$INSTDIR"']
    lines += ['File "%s"' % os.path.join(product, name) for name in files]
    lines += ['SectionEnd']
    path = os.path.join(product, 'bench.nsi')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return path


def sources(product):
    with open(os.path.join(product, 'manifest.toml'), 'rb') as f:
        return [f['source'] for f in tomllib.load(f)['files'] if 'source' in f]


def builders(work, product, gluepack, jobs, best=False):
    files = sources(product)
    script = nsis_script(product, files, os.path.join(work, 'nsis.exe'))
    pack = [gluepack, 'build', os.path.join(product, 'manifest.toml'),
            '-o', os.path.join(work, 'setup.exe'), '-q'] + (['-j', jobs] if jobs else [])
    payload = sum(os.path.getsize(os.path.join(product, name)) for name in files)
    runs = [('gluepack build', pack, 'setup.exe'),
            ('makensis', ['makensis', '-V1', script], 'nsis.exe')]
    if best:
        # The second encoder at the same -j, taking its turns with the others.
        packBest = pack[:4] + [os.path.join(work, 'setup-best.exe')] + pack[5:] + ['--best']
        runs.insert(1, ('build --best', packBest, 'setup-best.exe'))
    return payload, runs


def grown(work, product, megabytes):
    """The product's files, each repeated with a changing prefix, to about megabytes."""
    out = os.path.join(work, 'grown-%d' % megabytes)
    shutil.copytree(product, out)
    files = sources(product)
    have = sum(os.path.getsize(os.path.join(out, name)) for name in files)
    factor = (megabytes << 20) / have
    for name in files:
        path = os.path.join(out, name)
        with open(path, 'rb') as f:
            data = f.read()
        want = int(len(data) * factor)
        with open(path, 'wb') as f:
            copy = 0
            while want > 0:
                piece = (b'%d\n' % copy + data)[:want]
                f.write(piece)
                want -= len(piece)
                copy += 1
    return out


def main(argv):
    work, gluepack, rounds, jobs, scale = argv[1], argv[2], int(argv[3]), argv[4], argv[5]
    best = len(argv) > 6 and argv[6] == '1'
    payload, runs = builders(work, os.path.join(work, 'product'), gluepack, jobs, best)
    print('payload %.1f MB, %d rounds, load %.1f' % (payload / 1e6, rounds, os.getloadavg()[0]))
    results = {name: [] for name, _, _ in runs}
    for round_ in range(rounds):
        order = runs if round_ % 2 == 0 else runs[::-1]
        for name, args, _ in order:
            results[name].append(measured(args, work))
        print('round %d: %s' % (round_ + 1, ', '.join(
            '%s %.2f s' % (name, results[name][-1][0]) for name, _, _ in runs)), file=sys.stderr)
    rows = {}
    for name, _, output in runs:
        walls, cpus, peaks = zip(*results[name])
        rows[name] = (min(walls), statistics.median(walls), min(cpus), statistics.median(cpus),
                      max(peaks), os.path.getsize(os.path.join(work, output)) / 1e6)
    print('%-16s %-24s %-24s %-11s %s' % ('', 'wall best / median', 'CPU best / median',
                                          'peak', 'output'))
    for name, row in rows.items():
        print('%-16s %5.2f s / %5.2f s        %5.2f s / %5.2f s        %5.1f MB    %.1f MB'
              % ((name,) + row))
    g, m = rows['gluepack build'], rows['makensis']
    print('%-16s %5.2f / %5.2f            %5.2f / %5.2f' % ('ratio', g[0] / m[0], g[1] / m[1],
                                                       g[2] / m[2], g[3] / m[3]))
    if best:
        b = rows['build --best']
        print('%-16s %5.2f / %5.2f            %5.2f / %5.2f                     %.4f'
              % ('--best / default', b[0] / g[0], b[1] / g[1], b[2] / g[2], b[3] / g[3],
                 b[5] / g[5]))
    if scale == '0':
        return 0
    for megabytes in (20, 200):
        product = grown(work, os.path.join(work, 'product'), megabytes)
        _, (pack, _) = builders(work, product, gluepack, jobs)
        best = min((measured(pack[1], work) for _ in range(2)), key=lambda r: r[0])
        print('scaling %3d MB: gluepack %.2f s wall, %.2f s CPU, %.1f MB peak'
              % ((megabytes,) + best))
        shutil.rmtree(product)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
