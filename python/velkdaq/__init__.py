"""velkdaq: the facility's DAQ raw files as numpy arrays.

    import velkdaq
    with velkdaq.open("linac_main_run1_file1_20240101T000000.raw") as f:
        print(f.generation, f.keys())
        waves = f["WAVE01"].array()        # (events, samples)

Failures raise ``velkdaq.Error`` with the library's status ``code`` and
``text``.
"""

from ._errors import ChannelNotFoundError, Error, FilesNotFoundError
from ._channels import ChannelInfo, ChannelSpec, parse_channel
from ._file import Channel, File, open

__all__ = [
    "Channel", "ChannelInfo", "ChannelNotFoundError", "ChannelSpec", "Error", "File",
    "FilesNotFoundError", "open", "parse_channel",
]
