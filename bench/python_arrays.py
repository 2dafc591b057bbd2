#!/usr/bin/env python3
"""velkdaq.arrays over read_run's run against the C++ reader on the same files.

    bench/python_arrays.py --read-run build-bench/bench/read_run \\
        --python-path build-bench/python [--dir DIR] [--pairs 5] [read_run options]

Each pair runs read_run (``--json --no-serial``: its reader pass, the slicer
plus the copies into result entries) and a child interpreter that reads the
same files with the same channels through ``velkdaq.arrays``, alternating
which goes first. The child warms up with one whole call (as read_run warms
up with one pass), then measures a second: the wall time of the call and the
peak resident size during it (VmHWM after resetting it), together with the
size of the arrays returned. The medians over the pairs are printed, and
the two ratios the targets are set on: wall over the reader's wall, and the
peak less the arrays' own size over the reader's peak (docs/performance.md).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def requested_channels(run_dir: str):
    """read_run's request: every channel whole, the device block as its
    members 0 and 5 (its default --dev-subs)."""
    out = []
    with open(os.path.join(run_dir, "spec.txt")) as f:
        lines = f.read().splitlines()[2:]
    for line in lines:
        name, type_code = line.split()[:2]
        out += [f"{name}:0", f"{name}:5"] if int(type_code) == 19 else [name]  # DEV_INT16_8
    return out


def run_files(run_dir: str):
    with open(os.path.join(run_dir, "layout.txt")) as f:
        return [line.split()[2] for line in f if line.startswith("file ")]


def vm_hwm_kb() -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def nbytes(value) -> int:
    return sum(v.nbytes for v in value) if isinstance(value, list) else value.nbytes


def child(run_dir: str) -> None:
    import gc

    import velkdaq

    files, channels = run_files(run_dir), requested_channels(run_dir)
    w = velkdaq.arrays(files, channels=channels)
    del w
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    t0 = time.perf_counter()
    w = velkdaq.arrays(files, channels=channels)
    wall = time.perf_counter() - t0
    size = sum(nbytes(w[k]) for k in w) + w.events.nbytes
    print(json.dumps({"wall_s": wall, "peak_rss_mb": vm_hwm_kb() / 1024, "arrays_mb": size / 2**20,
                      "events": len(w.events), "losses": len(w.losses)}))


def one_pair(args, rest, first_python: bool):
    read_run = [args.read_run, "--json", "--no-serial", "--dir", args.dir, *rest]
    env = dict(os.environ, PYTHONPATH=args.python_path)
    py = [sys.executable, __file__, "--child", args.dir]

    def cpp():
        done = subprocess.run(read_run, check=True, capture_output=True, text=True)
        return json.loads(done.stdout.strip().splitlines()[-1])["reader"]

    def python():
        done = subprocess.run(py, check=True, capture_output=True, text=True, env=env)
        return json.loads(done.stdout.strip().splitlines()[-1])

    if first_python:
        p = python()
        return cpp(), p
    c = cpp()
    return c, python()


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--read-run", help="the read_run binary")
    ap.add_argument("--python-path", help="the build's python directory (holds velkdaq)")
    ap.add_argument("--dir", default="/tmp/velkdaq-read-run", help="the run's directory (read_run --dir)")
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--child", metavar="DIR", help=argparse.SUPPRESS)
    args, rest = ap.parse_known_args()
    if args.child:
        child(args.child)
        return 0
    if not args.read_run or not args.python_path:
        ap.error("--read-run and --python-path are required")
    args.dir = os.path.abspath(args.dir)
    args.python_path = os.path.abspath(args.python_path)
    pairs = [one_pair(args, rest, k % 2 == 1) for k in range(args.pairs)]
    med = statistics.median
    c_wall, c_rss = med(c["wall_s"] for c, _ in pairs), med(c["peak_rss_mb"] for c, _ in pairs)
    p_wall, p_rss = med(p["wall_s"] for _, p in pairs), med(p["peak_rss_mb"] for _, p in pairs)
    arrays_mb = pairs[0][1]["arrays_mb"]
    wall_ratio = med(p["wall_s"] / c["wall_s"] for c, p in pairs)
    rss_ratio = med((p["peak_rss_mb"] - p["arrays_mb"]) / c["peak_rss_mb"] for c, p in pairs)
    for k, (c, p) in enumerate(pairs):
        print(f"pair {k + 1}: reader {c['wall_s']:.3f} s {c['peak_rss_mb']:.0f} MiB, "
              f"arrays {p['wall_s']:.3f} s {p['peak_rss_mb']:.0f} MiB, losses {p['losses']}")
    print(f"reader: wall {c_wall:.3f} s, peak {c_rss:.0f} MiB (medians of {len(pairs)})")
    print(f"arrays: wall {p_wall:.3f} s, peak {p_rss:.0f} MiB, arrays {arrays_mb:.0f} MiB, "
          f"{pairs[0][1]['events']} events")
    print(f"wall / reader wall: {wall_ratio:.2f} (target 1.15); "
          f"(peak - arrays) / reader peak: {rss_ratio:.2f} (target 1.2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
