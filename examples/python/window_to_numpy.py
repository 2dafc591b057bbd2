#!/usr/bin/env python3
"""A time window of DAQ files into numpy arrays, and a picture of the first
waveform and of a slow channel against time, saved as PNG.

    python3 window_to_numpy.py --wave WAVE01 --slow T1 --out window.png \
        [--start 2024-01-01T00:00:00 --stop 2024-01-01T00:10:00] FILE...
"""

import argparse

import matplotlib

matplotlib.use("Agg")  # files, not windows
import velkdaq  # noqa: E402


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("files", nargs="+")
    p.add_argument("--wave", required=True)
    p.add_argument("--slow", required=True)
    p.add_argument("--start")
    p.add_argument("--stop")
    p.add_argument("--out", default="window.png")
    a = p.parse_args()
    # The whole window in one call: each channel's rows in one array.
    w = velkdaq.arrays(a.files, channels=[a.wave, a.slow], start=a.start, stop=a.stop, progress=True)
    waves, updates = w[a.wave], w[a.slow]
    if len(waves) == 0:
        raise SystemExit(f"no event of {a.wave} in the window")
    print(f"{len(w.entries(a.wave))} events, waveforms {waves.shape} {waves.dtype}, "
          f"{len(updates)} updates of {a.slow}")
    fig = w.plot([a.wave, a.slow], entry=0)
    fig.savefig(a.out)
    print(f"wrote {a.out}")


if __name__ == "__main__":
    main()
