#!/usr/bin/env python3
"""A time window of DAQ files into numpy arrays, and a plot of one waveform
and of a slow channel against time, saved as PNG.

    python3 window_to_numpy.py --wave WAVE01 --slow T1 --out window.png \
        [--start 2024-01-01T00:00:00 --stop 2024-01-01T00:10:00] FILE...
"""

import argparse

import matplotlib

matplotlib.use("Agg")  # files, not windows
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import velkdaq  # noqa: E402


def window_arrays(files, wave, slow, start=None, stop=None):
    """Event times, the waveforms (events x samples) and the slow channel's
    updates (time, value) of the window."""
    times, waves, slow_t, slow_v = [], [], [], []
    with velkdaq.read(files, channels=[wave, slow], start=start, stop=stop, progress=True) as events:
        for ev in events:
            if wave in ev:
                times.append(ev.time)
                waves.append(ev[wave])
            if slow in ev and ev.is_updated(slow):
                slow_t.append(ev[slow]["time"])
                slow_v.append(ev[slow]["value"])
    return np.array(times, dtype="M8[us]"), np.array(waves), np.array(slow_t, dtype="M8[us]"), np.array(slow_v)


def plot(times, waves, slow_t, slow_v, wave, slow, out):
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(8, 6))
    top.plot(waves[0], label=f"{wave} at {times[0]}")
    top.set_xlabel("sample")
    top.legend()
    bottom.plot(slow_t.astype("M8[ms]").astype(object), slow_v, marker=".")
    bottom.set_ylabel(slow)
    bottom.set_xlabel("time (UTC)")
    fig.autofmt_xdate()
    fig.tight_layout()
    fig.savefig(out)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("files", nargs="+")
    p.add_argument("--wave", required=True)
    p.add_argument("--slow", required=True)
    p.add_argument("--start")
    p.add_argument("--stop")
    p.add_argument("--out", default="window.png")
    a = p.parse_args()
    times, waves, slow_t, slow_v = window_arrays(a.files, a.wave, a.slow, a.start, a.stop)
    if len(waves) == 0:
        raise SystemExit(f"no event of {a.wave} in the window")
    print(f"{len(times)} events, waveforms {waves.shape} {waves.dtype}, {len(slow_v)} updates of {a.slow}")
    plot(times, waves, slow_t, slow_v, a.wave, a.slow, a.out)
    print(f"wrote {a.out}")


if __name__ == "__main__":
    main()
