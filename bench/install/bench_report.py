#!/usr/bin/env python3
"""Prints the install benchmark's results from the times install_bench.sh wrote.

    bench_report.py WORK PRODUCT...
"""
import os
import statistics
import sys
from collections import defaultdict


def main(argv):
    work, products = argv[1], argv[2:]
    times = defaultdict(dict)  # (product, who) -> round -> [seconds...]
    with open(os.path.join(work, 'times')) as f:
        for line in f:
            p, who, rnd, *seconds = line.split()
            times[p, who][int(rnd)] = [float(s) for s in seconds]
    shown = defaultdict(list)  # (product, who, round) -> [(seconds, path)]
    if os.path.exists(os.path.join(work, 'files')):
        with open(os.path.join(work, 'files')) as f:
            for line in f:
                p, who, rnd, at, path = line.rstrip('\n').split(' ', 4)
                shown[p, who, int(rnd)].append((float(at), path))
    entries = defaultdict(list)  # (product, name) -> [(original, stored, expand, copy)]
    if os.path.exists(os.path.join(work, 'entries')):
        with open(os.path.join(work, 'entries')) as f:
            for line in f:
                p, name, rnd, original, stored, expand, copy = line.split()
                entries[p, name].append((int(original), int(stored), float(expand), float(copy)))

    for p in products:
        ours = times[p, 'ours']
        rounds = sorted(ours)
        print('\n%s: %d rounds' % (p, len(rounds)))
        print('| contender | median s | best s | / ours (median of rounds) | setup bytes | / ours |')
        print('|---|---|---|---|---|---|')
        ours_size = os.path.getsize(os.path.join(work, p, 'ours.exe'))
        for who in ['ours', 'baseline', 'nsis-zlib', 'nsis-lzma', 'expand', 'copy', 'check']:
            runs = times.get((p, who))
            if not runs:
                continue
            total = [runs[r][-1] for r in rounds if r in runs]
            ratio = statistics.median(runs[r][-1] / ours[r][-1] for r in rounds if r in runs)
            setup = os.path.join(work, p, who + '.exe')
            size = '%d | %.3f' % (os.path.getsize(setup), os.path.getsize(setup) / ours_size) \
                if os.path.exists(setup) else '- | -'
            print('| %s | %.3f | %.3f | %.2f | %s |' % (who, statistics.median(total), min(total),
                                                        ratio, size))
        for who in ['ours', 'baseline']:
            runs = times.get((p, who))
            if not runs:
                continue
            marks = [runs[r] for r in rounds]
            med = [statistics.median(m[i] for m in marks) for i in range(5)]
            print('%s phases (median s): click to progress dialog %.3f, to the first file %.3f, '
                  'file phase %.3f, shortcuts and key to the progress dialog gone %.3f, '
                  'to the finish dialog %.3f'
                  % (who, med[0], med[1] - med[0], med[2] - med[1], med[3] - med[2],
                     med[4] - med[3]))
            per_file = defaultdict(list)
            for r in rounds:
                paths = shown.get((p, who, r), [])
                ends = [at for at, _ in paths[1:]] + [runs[r][2]]
                for (at, path), end in zip(paths, ends):
                    per_file[path.split('\\')[-1]].append(end - at)
            if per_file:
                print('%s file phase by file (median s, from its path shown to the next): %s'
                      % (who, ', '.join('%s %.3f' % (name, statistics.median(d))
                                        for name, d in per_file.items())))
            expand = times.get((p, 'expand'), {})
            ratios = [(runs[r][2] - runs[r][1]) / expand[r][0] for r in rounds if r in expand]
            if ratios:
                print('%s file phase / expand: median %.2f (rounds %s)'
                      % (who, statistics.median(ratios), ' '.join('%.2f' % x for x in ratios)))
        rows = [(name, runs) for (q, name), runs in sorted(entries.items()) if q == p]
        if rows:
            print('\n%s entries, each alone (median s); break-even: the download speed below '
                  'which compressing the entry saves its users time' % p)
            print('| entry | original | saves | expand s | copy s | expand MB/s | break-even MB/s |')
            print('|---|---|---|---|---|---|---|')
            for name, runs in rows:
                original, stored = runs[0][0], runs[0][1]
                expand = statistics.median(r[2] for r in runs)
                copy = statistics.median(r[3] for r in runs)
                saved = original - stored
                extra = expand - copy
                even = saved / extra / 1e6 if extra > 0 else float('inf')
                print('| %s | %d | %.1f%% | %.3f | %.3f | %.1f | %.2f |'
                      % (name, original, 100.0 * saved / original, expand, copy,
                         original / expand / 1e6, even))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
