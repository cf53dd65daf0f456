#!/usr/bin/env python3
"""The next document at once, measured from outside the processes; run by hand (never by ctest):

  tests/shell/bench_next_document.py [--runs 7] build/tessuro FIRST.md SECOND.md

On a private virtual display and a private session bus, a Tessuro is started with FIRST.md and
left running. Each round then times, from the launch of the command, the content region
showing the new document: its first content (FIRST.md's picture is gone, fewer than half of
its ink samples still in place, and the region holds at least 30 % of SECOND.md's ink: the
native first screen counts, though its lines may sit a pixel or two from the page's), and
the document as it finally looks (90 % of its calibrated ink in place, the same rule as
tests/page/bench_window.py):

  next   "tessuro SECOND.md" while the first one runs: the launcher hands the document to the
         running window and ends; the window's warm page renders it (then FIRST.md again, so the
         next round changes the screen once more);
  fresh  the same document in a Tessuro of its own (started on no bus, so it cannot join): the
         cold start, for comparison.

The two are interleaved (next, fresh, next, fresh …); medians, fastest and slowest of each, and
the median of the per-round ratios.
"""
import argparse
import math
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / 'page'))
from bench_window import INK, SCREEN, Run, Screen, figures, ink, matches, settle  # noqa: E402


def session_bus():
    out = subprocess.run(['dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                         capture_output=True, text=True, check=True).stdout.split('\n')
    return out[0].strip(), int(out[1])


def wait_for(screen, reference, reference_ink, started, limit=60.0):
    while time.monotonic() - started < limit:
        if matches(screen.sample(), reference, reference_ink):
            return time.monotonic() - started
        time.sleep(0.003)
    return float('nan')


def in_place(sample, reference):
    """The share of the reference's ink samples the sample still holds."""
    hits = sum(1 for a, b in zip(sample, reference) if b < INK and abs(a - b) < 24)
    return hits / max(1, ink(reference))


def hand_over(program, document, env, screen, reference, before, limit=60.0):
    """Launches `program document` against the running window; seconds to its first content
    and to its final look (before: the picture of the document shown until then)."""
    started = time.monotonic()
    launcher = subprocess.Popen([program, document], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = final = float('nan')
    wanted = ink(reference)
    while time.monotonic() - started < limit:
        sample = screen.sample()
        now = time.monotonic() - started
        if math.isnan(first) and ink(sample) >= 0.3 * wanted and in_place(sample, before) < 0.5:
            first = now
        if matches(sample, reference, wanted):
            final = now
            if math.isnan(first):
                first = now
            break
        time.sleep(0.003)
    launcher.wait(30)
    return first, final


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('first')
    parser.add_argument('second')
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--region', default='250,110,880,680')
    parser.add_argument('--display', default=':96')
    args = parser.parse_args()
    region = tuple(map(int, args.region.split(',')))

    xvfb = subprocess.Popen(['Xvfb', args.display, '-screen', '0', f'{SCREEN[0]}x{SCREEN[1]}x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    address, bus = session_bus()
    cache = tempfile.mkdtemp(prefix='bench-next-')
    env = dict(os.environ, DISPLAY=args.display, XDG_CACHE_HOME=cache, NO_AT_BRIDGE='1',
               DBUS_SESSION_BUS_ADDRESS=address)
    env.pop('WAYLAND_DISPLAY', None)
    alone = dict(env, DBUS_SESSION_BUS_ADDRESS='disabled:')
    screen = Screen(args.display, region)
    running = None
    try:
        # Calibration: each document as it finally looks in the running window.
        running = Run([args.program, args.first], env, screen)
        settle(running, quiet=6.0)
        subprocess.run([args.program, args.second], env=env, check=True)
        second = settle(running, quiet=6.0)
        subprocess.run([args.program, args.first], env=env, check=True)
        first = settle(running, quiet=6.0)
        print(f'calibrated: {ink(first)} and {ink(second)} ink samples in {region}', file=sys.stderr)

        firsts, nexts, freshes = [], [], []
        for _ in range(args.runs):
            content, seconds = hand_over(args.program, args.second, env, screen, second, first)
            settle(running, quiet=1.5)
            hand_over(args.program, args.first, env, screen, first, second)
            settle(running, quiet=1.5)
            firsts.append(content)
            nexts.append(seconds)
            print(f'next: first content {content:.3f} s, final look {seconds:.3f} s', file=sys.stderr)

            # The running window is set aside for the fresh run, which draws at the same place.
            running.process.send_signal(19)  # SIGSTOP: its window stays, unpainted over
            fresh = Run([args.program, args.second], alone, screen)
            seconds = wait_for(screen, second, ink(second), fresh.started)
            settle(fresh, quiet=1.5)
            fresh.end()
            running.process.send_signal(18)  # SIGCONT
            settle(running, quiet=1.5)
            freshes.append(seconds)
            print(f'fresh: {seconds:.3f} s', file=sys.stderr)
        print(figures('next document in the running window, launch -> first content (s)', firsts))
        print(figures('next document in the running window, launch -> final look (s)', nexts))
        print(figures('same document in a fresh Tessuro, launch -> content (s)', freshes))
        print(figures('ratio next (final look)/fresh, round by round', [a / b for a, b in zip(nexts, freshes)]))
    finally:
        if running:
            running.end()
        os.kill(bus, 15)
        xvfb.terminate()
        xvfb.wait()


if __name__ == '__main__':
    main()
