#!/usr/bin/env python3
"""Fresh-process figures: one process per sample, the commands interleaved A B A B ...

    fresh_bench.py RUNS 'PROGRAM md4c' 'PROGRAM parse' ['OTHER parse' ...]

Each command prints times in microseconds (wall clock, then processor time); the figures of
each column are reported. Prints each command's median and range, and
every command's ratio to the first one, pair by pair (median and range of the ratios).
"""
import statistics
import subprocess
import sys


def main():
    runs = int(sys.argv[1])
    commands = sys.argv[2:]
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, command in enumerate(commands):
            out = subprocess.run(command.split(), check=True, capture_output=True, text=True).stdout
            times[i].append([float(x) for x in out.split()])
    for column, name in enumerate(["wall clock", "processor time"]):
        if any(len(t[0]) <= column for t in times):
            break
        print(name)
        report(commands, [[sample[column] for sample in t] for t in times])


def report(commands, times):
    for i, command in enumerate(commands):
        t = times[i]
        line = f"{command}: median {statistics.median(t):.0f} us (min {min(t):.0f}, max {max(t):.0f})"
        if i > 0:
            ratios = [a / b for a, b in zip(t, times[0])]
            line += f"; ratio to first: median {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})"
        print("  " + line)


if __name__ == "__main__":
    main()
