#!/usr/bin/env python3
"""Bytes rzpatch sends to a terminal: runs it under a pseudo-terminal of 80x25 (TERM=xterm) on
a generated input without a trigger line and counts every byte read from the terminal side.

    bench/pty_bytes.py [RZPATCH] [--lines N] [--width W]

Defaults: RZPATCH from the environment or build/release/patcher/rzpatch, 10,000,000 lines of
40 bytes (CR LF included). The input lies in a new directory under /tmp (RZ_BENCH_DIR to choose
another), removed at the end unless RZ_BENCH_KEEP=1. Also prints the time to the first byte on
the terminal for a 10-line input (start-up to first frame).
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LIMIT = 256 * 1024


def make_input(path, lines, width):
    subprocess.run([os.path.join(HERE, 'patch_vs_peers.sh'), '--make-input', 'lines40'
                    if width == 40 else 'lines4k', str(lines * width), path], check=True)


def run_on_pty(rz, cwd, first_only=False):
    """Runs rzpatch with a pty as stdin, stdout and stderr. Returns (bytes read, seconds to the
    first byte, seconds to the end, exit code)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    env = dict(os.environ, TERM='xterm')
    env.pop('NO_COLOR', None)
    start = time.perf_counter()
    proc = subprocess.Popen([rz], cwd=cwd, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    total, first = 0, None
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        if not ready:
            proc.kill()
            sys.exit('no output from rzpatch for 60 s')
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO: every holder of the terminal side has closed it
            break
        if not data:
            break
        if first is None:
            first = time.perf_counter() - start
        total += len(data)
    code = proc.wait()
    end = time.perf_counter() - start
    os.close(master)
    return total, first, end, code


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('rzpatch', nargs='?', default=os.environ.get(
        'RZPATCH', os.path.join(ROOT, 'build', 'release', 'patcher', 'rzpatch')))
    parser.add_argument('--lines', type=int, default=10_000_000)
    parser.add_argument('--width', type=int, choices=(40, 4096), default=40)
    parser.add_argument('--startup-runs', type=int, default=50)
    args = parser.parse_args()
    rz = os.path.abspath(args.rzpatch)
    if not os.access(rz, os.X_OK):
        sys.exit(f'rzpatch not found at {rz} (build: cmake --workflow --preset release)')

    need = args.lines * args.width * 2 // 1048576 + 64
    work = os.environ.get('RZ_BENCH_DIR') or tempfile.mkdtemp(prefix='rzpty.', dir='/tmp')
    os.makedirs(work, exist_ok=True)
    free = shutil.disk_usage(work).free // 1048576
    if free < need:
        sys.exit(f'not enough space in {work}: {free} MiB free, {need} MiB needed')
    try:
        big = os.path.join(work, 'big')
        os.makedirs(big, exist_ok=True)
        make_input(os.path.join(big, 'VBBS.BAS'), args.lines, args.width)
        total, first, end, code = run_on_pty(rz, big)
        out = os.path.getsize(os.path.join(big, 'VBBS.QV'))
        print(f'{args.lines} lines of {args.width} bytes: {total} bytes to the terminal '
              f'({total / 1024:.1f} KiB), run {end:.2f} s, exit code {code}, VBBS.QV {out} bytes')
        print(f'terminal output target (<= {LIMIT // 1024} KiB):',
              'met' if total <= LIMIT else 'MISSED')
        shutil.rmtree(big)

        small = os.path.join(work, 'small')
        os.makedirs(small, exist_ok=True)
        make_input(os.path.join(small, 'VBBS.BAS'), 10, 40)
        firsts, ends = [], []
        for _ in range(args.startup_runs):
            total, first, end, code = run_on_pty(rz, small)
            if code != 0:
                sys.exit(f'rzpatch exit code {code} on the small input')
            firsts.append(first)
            ends.append(end)
        firsts.sort()
        ends.sort()
        print(f'10 lines on the terminal ({args.startup_runs} runs): first byte median '
              f'{firsts[len(firsts) // 2] * 1e3:.2f} ms (max {firsts[-1] * 1e3:.2f} ms), '
              f'whole run median {ends[len(ends) // 2] * 1e3:.2f} ms, {total} bytes')
    finally:
        if os.environ.get('RZ_BENCH_KEEP') != '1':
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
