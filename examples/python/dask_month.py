#!/usr/bin/env python3
"""A long period (a month, say) read on a Dask cluster, one task per slice
of time, each summarising its events; the per-slice results come back in
time order and are joined into one table.

    python3 dask_month.py --start 2024-01-01 --stop 2024-01-31T23:59:59.999999 \
        --slices 744 --channel WAVE01 --channel T1 [--scheduler ADDRESS] FILE...

Without --scheduler a LocalCluster of --workers processes runs here; with it
the tasks go to that cluster (see docs/scale-out.md for Slurm and HTCondor).
"""

import argparse

import dask
import numpy as np

import velkdaq.dask as vd


def run(files, channels, start, stop, slices):
    parts = dask.compute(*vd.read_delayed(files, channels=channels, start=start, stop=stop, slices=slices))
    keys = sorted({k for p in parts for k in p})
    joined = {}
    for k in keys:
        cols = [p[k] if k in p else np.full(len(p["number"]), np.nan) for p in parts]
        joined[k] = np.concatenate(cols)
    return joined


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("files", nargs="+")
    p.add_argument("--channel", action="append", required=True)
    p.add_argument("--start", required=True)
    p.add_argument("--stop", required=True)
    p.add_argument("--slices", type=int, default=24)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--scheduler", help="address of a running scheduler, or 'synchronous'")
    a = p.parse_args()
    if a.scheduler == "synchronous":
        with dask.config.set(scheduler="synchronous"):
            table = run(a.files, a.channel, a.start, a.stop, a.slices)
    else:
        import distributed

        cluster = None if a.scheduler else distributed.LocalCluster(n_workers=a.workers, threads_per_worker=1)
        with distributed.Client(a.scheduler or cluster):
            table = run(a.files, a.channel, a.start, a.stop, a.slices)
        if cluster is not None:
            cluster.close()
    n = len(table["number"])
    print(f"{n} events from {table['time'][0] if n else '-'} to {table['time'][-1] if n else '-'}")
    for k in a.channel:
        key = k.split(";")[0]
        if key in table:
            print(f"{key}: {np.count_nonzero(~np.isnan(table[key]))} deliveries, mean {np.nanmean(table[key]):.4g}")


if __name__ == "__main__":
    main()
