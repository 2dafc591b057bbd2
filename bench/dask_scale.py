#!/usr/bin/env python3
"""velkdaq.dask over a long run against one reader over the same run.

    bench/dask_scale.py --read-run build-bench/bench/read_run \\
        --python-path build-bench/python [--files 64] [--workers 1,2,4] \\
        [--slices 64] [--rounds 3] [--dir DIR]

read_run writes its default run (the default density: 1000 events a file
at 10 Hz, 28 requested channels) with --files N into DIR once. Each round
reads the whole run by one reader (``velkdaq.dask.read_slice`` over the
whole window, in an interpreter of its own, after a warm-up read) and by
``velkdaq.dask.read_delayed`` on a ``LocalCluster`` of 1, 2 and 4 worker
processes with ``threads_per_worker=1`` (each cluster warmed up by one
whole computation first); the order rotates from round to round. Every task
counts its events and the bytes of the arrays it is handed, and stamps when
its reader was open, when its first event came and when its last had.

Per task (medians over the tasks of the run of median wall): its wall
(Dask's own start and stop of the computation), its share of the work (its
events at the one reader's rate), the overhead (wall less share), the
start-up (the task's start to its reader open) and the wait for its first
event after it. With several workers the tasks also share the cores, which
the overhead then includes; start-up and first event are what a task pays
before its events come at any worker count. The target compares the
overhead with 1 worker and the start-up plus first event at every worker
count with the read time of a one-hour slice at the run's density. A last
section times the pieces of a slice reader's start-up in this process.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from python_arrays import requested_channels, run_files  # noqa: E402 - beside this script


def run_window(run_dir):
    """(start µs, stop µs, period µs) of the run: its spec's second line is
    generation, files, events a file, first event, start time, period."""
    with open(os.path.join(run_dir, "spec.txt")) as f:
        fields = f.read().splitlines()[1].split()
    files, events, start_s, period_us = int(fields[1]), int(fields[2]), int(fields[4]), int(fields[5])
    start = start_s * 1_000_000
    return start, start + files * events * period_us - 1, period_us


def scheduler_delay():
    """The offset a worker adds to its clock in the task stream's times."""
    try:
        import distributed
        return distributed.get_worker().scheduler_delay
    except (ImportError, ValueError):
        return 0.0


def touch(events):
    """The tasks' function: counts the events and the bytes of every array
    delivered, with time stamps of the reader open, the first event and the
    end of the walk (on the task stream's clock)."""
    enter = time.time()
    first = None
    n = nbytes = 0
    for ev in events:
        if first is None:
            first = time.time()
        n += 1
        for key in ev.updated:
            nbytes += getattr(ev[key], "nbytes", 0)
    end = time.time()
    d = scheduler_delay()
    return {"events": n, "bytes": nbytes, "enter": enter + d, "first": (first or end) + d, "end": end + d}


# ------------------------------------------------------ the one reader -----

def single_child(run_dir):
    import velkdaq.dask as vd

    files, channels = run_files(run_dir), requested_channels(run_dir)
    a, b, _ = run_window(run_dir)
    vd.read_slice(files, a, b, channels, func=touch)  # warm-up
    t0 = time.time()
    got = vd.read_slice(files, a, b, channels, func=touch)
    got["wall"] = time.time() - t0
    got["startup"] = got["enter"] - t0
    print(json.dumps(got))


def single_read(args):
    env = dict(os.environ, PYTHONPATH=args.python_path, VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME="1")
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--single-child", args.dir], env=env,
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.splitlines()[-1])


# ------------------------------------------------------------- Dask -----

def dask_read(args, workers):
    import distributed
    import velkdaq.dask as vd

    import numpy as np

    files, channels = run_files(args.dir), requested_channels(args.dir)
    a, b = (np.datetime64(t, "us") for t in run_window(args.dir)[:2])
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        client.compute(vd.read_delayed(files, channels=channels, start=a, stop=b, slices=args.slices, func=touch),
                       sync=True)  # warm-up: imports, the decode pools, recycled memory
        parts = vd.read_delayed(files, channels=channels, start=a, stop=b, slices=args.slices, func=touch)
        with distributed.get_task_stream(client) as stream:
            t0 = time.time()
            results = client.compute(parts, sync=True)
            wall = time.time() - t0
    spans = {}
    for rec in stream.data:
        for s in rec["startstops"]:
            if s["action"] == "compute":
                spans[rec["key"]] = (s["start"], s["stop"])
    tasks = []
    for p, r in zip(parts, results):
        start, stop = spans[p.key]
        tasks.append(dict(r, start=start, stop=stop))
    return {"wall": wall, "events": sum(r["events"] for r in results), "tasks": tasks}


# ------------------------------------------------------- the figures -----

def med(values):
    return statistics.median(values) if values else float("nan")


def task_figures(tasks, rate):
    """Medians over the tasks, in ms: wall, share, overhead, start-up, the
    wait for the first event."""
    walls = [t["stop"] - t["start"] for t in tasks]
    shares = [t["events"] / rate for t in tasks]
    return {"wall": med(walls) * 1e3, "share": med(shares) * 1e3,
            "overhead": med([w - s for w, s in zip(walls, shares)]) * 1e3,
            "overhead_pct": 100 * med([(w - s) / s for w, s in zip(walls, shares) if s > 0]),
            "startup": med([t["enter"] - t["start"] for t in tasks]) * 1e3,
            "first": med([t["first"] - t["enter"] for t in tasks]) * 1e3,
            "walk": med([t["end"] - t["first"] for t in tasks]) * 1e3,
            "tail": med([t["stop"] - t["end"] for t in tasks]) * 1e3}


def startup_pieces(args, n=24):
    """Where a slice reader's start-up goes: the pieces of read_slice timed
    one by one in this process over n one-file slices (after one untimed)."""
    import velkdaq.dask as vd
    from velkdaq import _read, _times

    files, channels = run_files(args.dir), requested_channels(args.dir)
    a, b = (_times.from_us(t) for t in run_window(args.dir)[:2])
    slices = vd.time_slices(a, b, args.slices)[1:n + 2]
    pieces = {"files_to_read": [], "make_plan": [], "Reader (binding and start)": [], "first event": [],
              "the walk": [], "end (close, account)": []}
    for k, (t0, t1) in enumerate(slices):
        c0 = time.perf_counter()
        needed = vd.files_to_read(files, t0, t1)
        c1 = time.perf_counter()
        plan = _read.make_plan(needed, channels=channels, start=_times.from_us(t0), stop=_times.from_us(t1))
        c2 = time.perf_counter()
        reader = _read.Reader(plan)
        c3 = time.perf_counter()
        it = iter(reader)
        next(it)
        c4 = time.perf_counter()
        events = reader._reader
        while reader._reader is not None:
            got = events.next(plan.copy)
            if got is None:
                break
        c5 = time.perf_counter()
        reader._end()
        c6 = time.perf_counter()
        if k == 0:
            continue
        for name, d in zip(pieces, (c1 - c0, c2 - c1, c3 - c2, c4 - c3, c5 - c4, c6 - c5)):
            pieces[name].append(d * 1e3)
    return {name: med(v) for name, v in pieces.items()}, len(needed)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--read-run", required=False, help="read_run, which writes the run")
    p.add_argument("--python-path", help="the build's python directory (velkdaq)")
    p.add_argument("--dir", help="the run's directory (default: beside read_run, bench-cache/dask-N)")
    p.add_argument("--files", type=int, default=64)
    p.add_argument("--workers", default="1,2,4")
    p.add_argument("--slices", type=int, default=64)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--single-child", metavar="DIR", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.single_child:
        return single_child(args.single_child)
    if not args.read_run or not args.python_path:
        p.error("--read-run and --python-path are needed")
    args.dir = args.dir or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.read_run))),
                                        "bench-cache", f"dask-{args.files}")
    # Written once; read back into the page cache as a stored run.
    subprocess.run([args.read_run, "--dir", args.dir, "--files", str(args.files), "--profile", "parallel"],
                   check=True, capture_output=True)
    sys.path.insert(0, args.python_path)
    os.environ["PYTHONPATH"] = args.python_path + os.pathsep + os.environ.get("PYTHONPATH", "")
    os.environ["VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME"] = "1"
    workers = [int(w) for w in args.workers.split(",")]
    load0 = os.getloadavg()[0]
    single, runs = [], {w: [] for w in workers}
    order = ["single"] + workers
    for k in range(args.rounds):
        for what in order[k % len(order):] + order[:k % len(order)]:
            if what == "single":
                single.append(single_read(args))
            else:
                runs[what].append(dask_read(args, what))
    load1 = os.getloadavg()[0]
    one = sorted(single, key=lambda r: r["wall"])[len(single) // 2]
    rate = one["events"] / one["wall"]
    _, _, period_us = run_window(args.dir)
    hour_events = 3600 * 1_000_000 // period_us
    hour_s = hour_events / rate
    print(f"dask_scale  {args.files} files, {one['events']} events, {len(requested_channels(args.dir))} channels, "
          f"{args.slices} slices, {args.rounds} rounds, load average {load0:.1f} -> {load1:.1f}\n")
    print(f"{'read':<28} {'wall s':>8} {'min-max':>13} {'events/s':>10} {'speedup':>8} {'task ms':>8} "
          f"{'share ms':>9} {'overhead ms':>12} {'%':>6} {'start-up ms':>12} {'first ms':>9} {'walk ms':>8} "
          f"{'end ms':>7}")
    walls = sorted(r["wall"] for r in single)
    print(f"{'one reader':<28} {one['wall']:8.3f} {walls[0]:6.3f}-{walls[-1]:<6.3f} {rate:10.0f} {1:8.2f} "
          f"{'':>8} {'':>9} {'':>12} {'':>6} {one['startup'] * 1e3:12.1f} {(one['first'] - one['enter']) * 1e3:9.1f} "
          f"{(one['end'] - one['first']) * 1e3:8.1f}")
    report = {"bench": "dask_scale", "files": args.files, "events": one["events"], "slices": args.slices,
              "rounds": args.rounds, "single_s": one["wall"], "single_events_per_s": rate, "load": [load0, load1],
              "hour_read_s": hour_s, "workers": {}}
    for w in workers:
        rs = sorted(runs[w], key=lambda r: r["wall"])
        m = rs[len(rs) // 2]
        f = task_figures(m["tasks"], rate)
        ok = "" if m["events"] == one["events"] else f"  EVENTS {m['events']} != {one['events']}"
        print(f"{f'velkdaq.dask, {w} worker(s)':<28} {m['wall']:8.3f} {rs[0]['wall']:6.3f}-{rs[-1]['wall']:<6.3f} "
              f"{m['events'] / m['wall']:10.0f} {one['wall'] / m['wall']:8.2f} {f['wall']:8.1f} {f['share']:9.1f} "
              f"{f['overhead']:12.1f} {f['overhead_pct']:6.1f} {f['startup']:12.1f} {f['first']:9.1f} "
              f"{f['walk']:8.1f} {f['tail']:7.1f}{ok}")
        report["workers"][str(w)] = dict(f, wall_s=m["wall"], events_per_s=m["events"] / m["wall"],
                                         same_events=m["events"] == one["events"])
    figs = report["workers"]
    worst = max([figs[str(w)]["startup"] + figs[str(w)]["first"] for w in workers] +
                [figs[str(w)]["overhead"] for w in workers if w == 1])
    report["worst_overhead_ms"] = worst
    print(f"\none-hour slice at this density: {hour_events} events, {hour_s:.2f} s at the one reader's rate; "
          f"a task's overhead (1 worker: wall less share; every count: start-up and first event; the largest) "
          f"{worst:.1f} ms = {100 * worst / 1e3 / hour_s:.2f} % of it, target 5 %: "
          f"{'met' if worst / 1e3 <= 0.05 * hour_s else 'MISSED'}")
    pieces, nfiles = startup_pieces(args)
    print(f"\na one-file slice's reader ({nfiles} file(s)), the pieces of read_slice in ms (median):")
    for name, ms in pieces.items():
        print(f"  {name:<28} {ms:8.2f}")
    report["startup_pieces_ms"] = pieces
    print("\n" + json.dumps(report))


if __name__ == "__main__":
    sys.exit(main())
