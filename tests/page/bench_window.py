#!/usr/bin/env python3
"""Whole-process figures of the reader window, run by hand (never by ctest):

  tests/page/bench_window.py [--runs 5] [--peer 'retext --preview {file}'] PROGRAM DOCUMENT

For each run a fresh process is started on a private virtual display and the screen is read
every few milliseconds until the document's first screen is visible as it finally looks: a
calibration run per program first waits until the window stops changing and keeps that
picture of the content region. A run ends when the region shows at least 90 % of the
calibration picture's ink, with about as much ink in all. Programs are run in turn
(A B A B ...). Also reported: the peak PSS of the process tree (the sum of smaps_rollup over
every process of the tree, sampled every 200 ms) until the window has settled.

The content region is given per program as x,y,w,h on the screen (--region, --peer-region);
the window of a program started without a window manager sits at the top left. With
--same-reference the peer (another build of Tessuro) is timed against PROGRAM's picture.

  tests/page/bench_window.py --startup [--runs 5] [--peer OTHER_PROGRAM] PROGRAM DOCUMENT

runs the web self-check of PROGRAM (and of OTHER_PROGRAM, in turn) on DOCUMENT and reports
its "startupMs" (process start to the page's "rendered") and the peak PSS of the tree.

  tests/page/bench_window.py --first-ink 0.3 --runs 7 \
      --peer 'okular=okular {file}@0,90,1000,600' --peer 'retext=retext --preview {file}@0,60,1000,500' \
      PROGRAM DOCUMENT

times launch -> first text pixels instead: the first sample (every 40 ms) in which the content
region holds at least that fraction of the ink it holds once settled (the calibration run), so
a program that paints its text in several steps counts from the first substantial one, and a
grey "loading" line never counts. Each --peer is NAME=COMMAND[@x,y,w,h], any number of them,
all run in turn with PROGRAM (A B C A B C ...). With --cold every run (the calibration's too)
gets a fresh XDG_CACHE_HOME, so nothing is extracted or cached before it. Also reported: the PSS of the tree once the
window has settled ("loaded"), the peak PSS, and the median of the per-round ratios to each
peer. A session bus of its own is started for the run, as a desktop has one.
"""
import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1920, 1200)


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


class Screen:
    """Reads a rectangle of the root window (32-bit pixels, green channel sampled)."""

    def __init__(self, display, region):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetSubImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(XImage),
                                          ctypes.c_int, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit('no display ' + display)
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.region = region
        x, y, w, h = region
        self.image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)

    def sample(self, step=6):
        """Green channel of every step-th pixel of every step-th row, as bytes."""
        x, y, w, h = self.region
        self.x11.XGetSubImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2, self.image, 0, 0)
        image = self.image.contents
        raw = ctypes.string_at(image.data, image.bytes_per_line * h)
        rows = [raw[r * image.bytes_per_line + 1: r * image.bytes_per_line + w * 4: 4 * step] for r in range(0, h, step)]
        return b''.join(rows)


INK = 125  # a sample darker than this is ink (text, rules, formulas; not the grey "loading" line)


def ink(sample):
    return sum(1 for v in sample if v < INK)


def matches(sample, reference, reference_ink):
    if reference_ink == 0:
        return False
    hits = sum(1 for a, b in zip(sample, reference) if b < INK and abs(a - b) < 24)
    total = ink(sample)
    return hits >= 0.9 * reference_ink and abs(total - reference_ink) <= 0.1 * reference_ink


def tree(root):
    """The pids of root and all its descendants."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f'/proc/{pid}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Pss:'):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


COLD = False  # --cold: each run in a cache folder of its own


class Run:
    def __init__(self, command, env, screen):
        self.loaded = 0
        self.cache = tempfile.mkdtemp(prefix='bench-window-cold-') if COLD else None
        if self.cache:
            env = dict(env, XDG_CACHE_HOME=self.cache)
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        self.screen = screen
        self.peak = 0
        self.stop = False
        self.memory = threading.Thread(target=self.sample_memory, daemon=True)
        self.memory.start()

    def sample_memory(self):
        while not self.stop:
            self.peak = max(self.peak, pss_kib(tree(self.process.pid)))
            time.sleep(0.2)

    def end(self):
        self.stop = True
        self.memory.join()
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.cache:
            shutil.rmtree(self.cache, ignore_errors=True)


def settle(run, quiet=3.0, limit=120.0):
    """Waits until the region has not changed for `quiet` seconds; returns the last sample."""
    last, since = None, time.monotonic()
    while time.monotonic() - run.started < limit:
        sample = run.screen.sample()
        if sample != last:
            last, since = sample, time.monotonic()
        elif time.monotonic() - since >= quiet and ink(sample) > 0:
            break
        time.sleep(0.05)
    return last


def timed(run, reference, reference_ink, limit=120.0):
    while time.monotonic() - run.started < limit:
        if matches(run.screen.sample(), reference, reference_ink):
            return time.monotonic() - run.started
        time.sleep(0.005)
    return float('nan')


def first_ink(run, wanted, limit=120.0):
    """Seconds until the region holds wanted ink samples, polled every 40 ms."""
    while time.monotonic() - run.started < limit:
        if ink(run.screen.sample()) >= wanted:
            return time.monotonic() - run.started
        time.sleep(0.04)
    return float('nan')


def figures(name, values):
    values = sorted(values)
    return f'{name}: median {statistics.median(values):.3f}  min {values[0]:.3f}  max {values[-1]:.3f}  ({len(values)} runs)'


def startup(args, env):
    import json
    programs = [('tessuro', args.program)] + [('peer', peer) for peer in args.peer]
    results = {name: ([], []) for name, _ in programs}
    for i in range(args.runs + 1):  # the first round warms up
        for name, program in programs:
            folder = tempfile.mkdtemp(prefix='bench-selfcheck-')
            run = Run([program, '--self-test-web', args.document, folder], env, None)
            run.process.wait(180)
            run.end()
            try:
                with open(os.path.join(folder, 'render.json')) as f:
                    ms = json.load(f)['startupMs']
            except (OSError, ValueError, KeyError):
                ms = float('nan')
            if i:
                results[name][0].append(ms)
                results[name][1].append(run.peak / 1024)
            print(f'{name}: startupMs {ms}, peak PSS {run.peak / 1024:.0f} MiB', file=sys.stderr)
    for name, (ms, memory) in results.items():
        print(figures(f'{name} startupMs', ms))
        print(figures(f'{name} peak PSS of the tree (MiB)', memory))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('document')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--region', default='250,110,880,680', help='content region of PROGRAM')
    parser.add_argument('--peer', action='append', default=[],
                        help="command of a peer, {file} is the document; NAME=COMMAND[@x,y,w,h] names it "
                             "and gives its content region (any number of peers)")
    parser.add_argument('--loaded-after', type=float, default=12.0,
                        help='with --first-ink: the earliest time after launch the loaded memory is read')
    parser.add_argument('--first-ink', type=float, metavar='FRACTION',
                        help='time launch -> first text pixels: FRACTION of the settled ink')
    parser.add_argument('--peer-region', default='0,60,1000,500')
    parser.add_argument('--display', default=':97')
    parser.add_argument('--startup', action='store_true', help='time the web self-check instead')
    parser.add_argument('--same-reference', action='store_true',
                        help="time the peer against PROGRAM's calibration picture (same region): for two builds "
                             "of Tessuro, so that a build whose screen stops changing before it is complete "
                             "is timed to the complete screen")
    parser.add_argument('--cold', action='store_true',
                        help='every run in a fresh XDG_CACHE_HOME (nothing extracted or cached before)')
    args = parser.parse_args()
    global COLD
    COLD = args.cold

    # A white root window: a region no window covers yet holds no ink.
    xvfb = subprocess.Popen(['Xvfb', args.display, '-screen', '0', f'{SCREEN[0]}x{SCREEN[1]}x24', '-nolisten', 'tcp', '-wr'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    cache = tempfile.mkdtemp(prefix='bench-window-')
    env = dict(os.environ, DISPLAY=args.display, XDG_CACHE_HOME=cache, NO_AT_BRIDGE='1')
    env.pop('WAYLAND_DISPLAY', None)
    if args.startup:
        try:
            startup(args, env)
        finally:
            xvfb.terminate()
            xvfb.wait()
        return
    programs = [('tessuro', [args.program, args.document], tuple(map(int, args.region.split(','))))]
    for peer in args.peer:
        name, command = peer.split('=', 1) if '=' in peer.split()[0] else ('peer', peer)
        command, _, region = command.partition('@')
        programs.append((name, [p.replace('{file}', args.document) for p in command.split()],
                         tuple(map(int, (region or args.peer_region).split(',')))))
    bus = subprocess.run(['dbus-launch', '--sh-syntax'], env=env, capture_output=True, text=True).stdout
    for line in bus.splitlines():
        if line.startswith('DBUS_SESSION_BUS_ADDRESS=') or line.startswith('DBUS_SESSION_BUS_PID='):
            key, value = line.rstrip(';').split('=', 1)
            env[key] = value.strip("'")
    try:
        if args.first_ink is not None:
            versus(args, programs, env)
            return
        references = {}
        for name, command, region in programs:
            run = Run(command, env, Screen(args.display, region))  # also the warm-up run
            references[name] = settle(run, quiet=8.0)
            run.end()
            if name == 'peer' and args.same_reference:
                references[name] = references['tessuro']
            print(f'{name}: calibrated, {ink(references[name])} ink samples in {region}', file=sys.stderr)
        results = {name: ([], []) for name, _, _ in programs}
        for _ in range(args.runs):
            for name, command, region in programs:
                run = Run(command, env, Screen(args.display, region))
                seconds = timed(run, references[name], ink(references[name]))
                settle(run, quiet=2.0)
                run.end()
                results[name][0].append(seconds)
                results[name][1].append(run.peak / 1024)
                print(f'{name}: {seconds:.3f} s, peak PSS {run.peak / 1024:.0f} MiB', file=sys.stderr)
        for name, (seconds, memory) in results.items():
            print(figures(f'{name} launch -> first content (s)', seconds))
            print(figures(f'{name} peak PSS of the tree (MiB)', memory))
        for name, _, _ in programs[1:]:
            ratios = [a / b for a, b in zip(results['tessuro'][0], results[name][0])]
            print(figures(f'ratio tessuro/{name}, pair by pair', ratios))
    finally:
        if 'DBUS_SESSION_BUS_PID' in env:
            try:
                os.kill(int(env['DBUS_SESSION_BUS_PID']), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        xvfb.terminate()
        xvfb.wait()


def versus(args, programs, env):
    """Launch -> first text pixels and the tree's memory, all programs in turn."""
    wanted = {}
    for name, command, region in programs:
        run = Run(command, env, Screen(args.display, region))  # also the warm-up run
        settled = settle(run, quiet=5.0)
        run.end()
        wanted[name] = max(1, int(args.first_ink * ink(settled)))
        print(f'{name}: calibrated, {ink(settled)} ink samples in {region}, first ink at {wanted[name]}',
              file=sys.stderr)
    results = {name: ([], [], []) for name, _, _ in programs}
    for _ in range(args.runs):
        for name, command, region in programs:
            run = Run(command, env, Screen(args.display, region))
            seconds = first_ink(run, wanted[name])
            # A window may show its text long before it has loaded the document (Tessuro's own
            # first screen stands while the page loads beneath it): memory is read once the
            # screen has settled and not before --loaded-after seconds.
            settle(run, quiet=3.0)
            time.sleep(max(0.0, run.started + args.loaded_after - time.monotonic()))
            loaded = pss_kib(tree(run.process.pid)) / 1024
            run.end()
            results[name][0].append(seconds)
            results[name][1].append(loaded)
            results[name][2].append(run.peak / 1024)
            print(f'{name}: {seconds:.3f} s, loaded {loaded:.0f} MiB, peak {run.peak / 1024:.0f} MiB', file=sys.stderr)
    for name, (seconds, loaded, peak) in results.items():
        print(figures(f'{name} launch -> first text (s)', seconds))
        print(figures(f'{name} PSS of the tree once loaded (MiB)', loaded))
        print(figures(f'{name} peak PSS of the tree (MiB)', peak))
    for name, _, _ in programs[1:]:
        for index, what in ((0, 'first text'), (1, 'loaded PSS')):
            ratios = [a / b for a, b in zip(results['tessuro'][index], results[name][index])]
            print(figures(f'ratio tessuro/{name} {what}, round by round', ratios))


if __name__ == '__main__':
    main()
