"""Type stubs of the extension module (the binding over the library)."""

from typing import Any, Dict, List, Optional, Tuple

import numpy as np

def type_name(code: int) -> str:
    """The name of a sub-block type code ("SPECT_FLOAT", ...)."""

def status_text(code: int) -> str:
    """The library's text of a status code."""

def parse_channel(text: str, generation: str = "2024") -> Tuple[str, int, str]:
    """(name, subchannel, nickname) as the reader's add_channel reads the text."""

def install_message_sink(on: bool = True) -> None:
    """Queues the library's messages for velkdaq._log (on) or restores the default streams (off)."""

def forward_messages() -> None:
    """Hands the queued lines to velkdaq._log.emit now."""

def export(request: Dict[str, Any], progress: Optional[Any] = None) -> Dict[str, Any]:
    """Runs the library's exporter over a request; the result as a dict."""

class File:
    """One DAQ file, opened with the table set of its generation."""

    def __init__(self, path: str) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def generation(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    def channels(self) -> List[Dict[str, Any]]:
        """Dictionary entries and descriptions: name, key, type, members, count,
        event_mask, type_mask, described, description, units, server,
        subsystem, max_size, bits, dims."""
    def events(self) -> Dict[str, np.ndarray]:
        """number (u8), time (M8[us]) and type (i4) of every event header."""
    def read_channel(self, name: str, subchannel: int = -1, entry_start: int = 0, entry_stop: int = ...,
                     start_us: int = ..., stop_us: int = ...) -> Dict[str, Any]:
        """number, time, records; data (an array, or a list of arrays) or
        columns and counts for record kinds."""
    def close(self) -> None: ...

class Reader:
    """A started reader over one request."""

    def __init__(self, generation: str, request: Dict[str, Any]) -> None: ...
    def next(self, copy: bool = True) -> Optional[Tuple[int, int, List[Tuple[int, bool, bool, Any, int, int]]]]:
        """(number, time_us, [(index, updated, records, value, bytes, entry number)]), None at the end."""
    def files(self) -> List[str]: ...
    def start(self) -> None: ...
    def collect(self, max_events: int, reserve: List[int], prefault: bool = False) -> Tuple[int, int, int, bool]:
        """Up to max_events more events into the window: (events, bytes, last time_us, ended)."""
    def take_window(self) -> Dict[str, Any]:
        """number, time, rows (events x channels) and per channel the values of read_channel."""
    def period_us(self) -> float: ...
    def losses(self) -> List[Tuple[str, str, str, str, int, int]]:
        """The reader's account so far: [(kind, file, channel, reason, code, count)]."""
    def close(self) -> None: ...
