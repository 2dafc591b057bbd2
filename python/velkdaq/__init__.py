"""velkdaq: the facility's DAQ raw files as numpy arrays.

    import velkdaq
    with velkdaq.open("linac_main_run1_file1_20240101T000000.raw") as f:
        print(f.generation, f.keys())
        waves = f["WAVE01"].array()        # (events, samples)

    for ev in velkdaq.read(files, channels=["WAVE01", "DEV01:5;dev5", "T1"]):
        print(ev.number, ev.time, ev["dev5"].mean(), ev.is_updated("T1"))

Failures raise ``velkdaq.Error`` with the library's status ``code`` and
``text``.
"""

from ._errors import ChannelNotFoundError, Error, FilesNotFoundError
from ._channels import ChannelInfo, ChannelSpec, parse_channel
from ._file import Channel, File, open
from ._read import Event, Reader, read
from ._export import ExportLossWarning, ExportResult, export

__all__ = [
    "Channel", "ChannelInfo", "ChannelNotFoundError", "ChannelSpec", "Error", "Event", "ExportLossWarning",
    "ExportResult", "File", "FilesNotFoundError", "Reader", "export", "open", "parse_channel", "read",
]
