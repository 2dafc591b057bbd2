"""velkdaq: the facility's DAQ raw files as numpy arrays.

    import velkdaq
    with velkdaq.open("linac_main_run1_file1_20240101T000000.raw") as f:
        print(f.generation, f.keys())
        waves = f["WAVE01"].array()        # (events, samples)

    for ev in velkdaq.read(files, channels=["WAVE01", "DEV01:5;dev5", "T1"]):
        print(ev.number, ev.time, ev["dev5"].mean(), ev.is_updated("T1"))

    w = velkdaq.arrays(files, channels=["WAVE01", "T1"])   # a whole window as arrays
    w["WAVE01"], w.events, w.to_pandas()

Failures raise ``velkdaq.Error`` with the library's status ``code`` and
``text``; partial data raises a ``velkdaq.DataLossWarning``.
"""

from ._errors import (ChannelNotFoundError, ClosedError, DataLossError, DataLossWarning, Error, FilesNotFoundError,
                      RequestError)
from ._channels import ChannelInfo, ChannelSpec, parse_channel
from ._file import Channel, File, open
from ._losses import Loss
from ._read import Event, Reader, read
from ._window import Window, arrays
from ._frames import to_pandas, to_xarray
from ._plot import plot
from ._export import ExportLossWarning, ExportResult, export
from . import _log

_log.install()

__all__ = [
    "Channel", "ChannelInfo", "ChannelNotFoundError", "ChannelSpec", "ClosedError", "DataLossError",
    "DataLossWarning", "Error", "Event", "ExportLossWarning", "ExportResult", "File", "FilesNotFoundError", "Loss",
    "Reader", "RequestError", "Window", "arrays", "export", "open", "parse_channel", "plot", "read", "to_pandas",
    "to_xarray",
]
