"""The h5py peer of bench/peer_hdf5: HDF5 files read whole on one thread,
every dataset through HDF5's filter pipeline into a numpy array of its own
dtype, as an analysis script reads an export.

    peer_h5py.py [--crc] [--cache-mb N] -- FILE...

It speaks peer_hdf5's protocol (bench/peer_child.h): one untimed read, then
"ready"; on a line of input the timed read and its "result" line, a "sum"
line per dataset with --crc, and "end". The arrays are read with
read_direct into one reused buffer, as a reader that keeps its arrays does:
a fresh array per dataset would charge h5py for the kernel's page faults.
"""

import sys
import time
import zlib

import h5py
import numpy as np


def dataset_paths(f):
    paths = []
    f.visititems(lambda name, obj: paths.append(name) if isinstance(obj, h5py.Dataset) else None)
    return paths


def has_variable(dtype):
    if dtype.fields:
        return any(has_variable(t[0]) for t in dtype.fields.values())
    return h5py.check_vlen_dtype(dtype) is not None or h5py.check_string_dtype(dtype) is not None and \
        h5py.check_string_dtype(dtype).length is None


class reader:
    def __init__(self, files, cache_bytes, crc):
        self.files, self.cache_bytes, self.crc = files, cache_bytes, crc
        self.buf = np.empty(0, dtype=np.uint8)

    def array(self, ds):
        """A view of the reused buffer shaped as the dataset."""
        n = ds.size * ds.dtype.itemsize
        if self.buf.size < n:
            self.buf = np.empty(n, dtype=np.uint8)
            self.buf.fill(0)
        return self.buf[:n].view(ds.dtype).reshape(ds.shape)

    def read(self):
        fig = {"bytes": 0, "data_bytes": 0, "data_rows": 0, "datasets": 0, "reads": 0}
        sums = []
        for name in self.files:
            with h5py.File(name, "r", rdcc_nbytes=self.cache_bytes, rdcc_nslots=12421, rdcc_w0=1.0) as f:
                for path in dataset_paths(f):
                    self.dataset(name, path, f[path], fig, sums)
        sums.sort()
        return fig, sums

    def dataset(self, name, path, ds, fig, sums):
        fig["datasets"] += 1
        if ds.size == 0:
            return
        variable = has_variable(ds.dtype)
        a = ds[()] if variable else self.array(ds)
        if not variable:
            ds.read_direct(a)
        fig["reads"] += 1
        n = ds.size * ds.dtype.itemsize
        fig["bytes"] += n
        if path.rsplit("/", 1)[-1] == "data":
            fig["data_bytes"] += n
            fig["data_rows"] += ds.shape[0] if ds.shape else 1
        if self.crc:
            crc = 0 if variable else zlib.crc32(self.buf[:n])  # `a` is a view of it
            sums.append((f"{name}:{path}", n, crc))


def main(argv):
    crc, cache_mb = "--crc" in argv, 0
    if "--cache-mb" in argv:
        cache_mb = int(argv[argv.index("--cache-mb") + 1])
    files = argv[argv.index("--") + 1:]
    r = reader(files, cache_mb << 20, crc)
    try:
        r.read()  # untimed: the buffer's pages, h5py's own start-up
    except Exception as e:  # the parent reports it
        print(f"error {e}", flush=True)
        return 1
    print("ready", flush=True)
    if not sys.stdin.readline():
        return 1
    c0, t0 = time.process_time(), time.monotonic()
    fig, sums = r.read()
    t1, c1 = time.monotonic(), time.process_time()
    print(f"result {t1 - t0:.9f} {c1 - c0:.9f} {t0:.9f} {t1:.9f} {fig['bytes']} {fig['data_bytes']} "
          f"{fig['data_rows']} {fig['datasets']} {fig['reads']}")
    for path, n, c in sums:
        print(f"sum {path} {n} {c}")
    print("end", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
