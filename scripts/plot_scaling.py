#!/usr/bin/python3
"""Plots read_run's scaling: slicer wall time against cores, one line per
file count, with the bound (pure work / cores) beside each and, where the
lines carry it, the same pure work run on that many threads at once.

    build-bench/bench/read_run --threads-sweep --files 1,4,16 --repeat 5 > sweep.txt
    /usr/bin/python3 scripts/plot_scaling.py sweep.txt docs/scaling.png

Reads the JSON lines of read_run (other lines are skipped) from the file
given, or from standard input with '-'.
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_points(stream):
    runs = {}
    for line in stream:
        line = line.strip()
        if not line.startswith('{"bench":"read_run"'):
            continue
        j = json.loads(line)
        on_all = j.get("work_on_all", {}).get("wall_s")
        runs.setdefault(j["files"], []).append(
            (j["cores"], j["slicer"]["wall_s"], j["bound"]["bound_s"], on_all))
    return runs


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    stream = sys.stdin if argv[1] == "-" else open(argv[1])
    runs = read_points(stream)
    if not runs:
        sys.exit("no read_run JSON lines")
    fig, ax = plt.subplots(figsize=(7, 4.5))
    for files in sorted(runs):
        pts = sorted(runs[files])
        cores = [p[0] for p in pts]
        line, = ax.plot(cores, [p[1] for p in pts], "o-", label=f"{files} files: slicer wall")
        ax.plot(cores, [p[2] for p in pts], "--", color=line.get_color(), label=f"{files} files: bound")
        if all(p[3] is not None for p in pts):
            ax.plot(cores, [p[3] for p in pts], ":", color=line.get_color(),
                    label=f"{files} files: pure work on the cores at once")
    ax.set_xscale("log", base=2)
    ax.set_yscale("log")
    ax.set_xlabel("cores")
    ax.set_ylabel("seconds")
    ax.set_title("read_run: slicer wall against cores, bound = pure work / cores")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(argv[2], dpi=110)


if __name__ == "__main__":
    main(sys.argv)
