"""Progress of a read: whole seconds of the window read, with events and MB,
through tqdm.auto when it is installed (a widget in a notebook, a bar in a
terminal) and a plain stderr line otherwise."""

from __future__ import annotations

import math
import sys
import time
import warnings
from typing import Optional

def _auto():
    """tqdm.auto (optional: Debian's python3-tqdm), or None. Without
    ipywidgets a notebook gets tqdm's text bar, which tqdm warns about at
    import: the bar is still shown, so the warning is not."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            import tqdm.auto
    except ImportError:  # pragma: no cover - depends on the installation
        return None
    return tqdm.auto


_tqdm = "auto"  # found when the first bar is made; tests put None or a stand-in here


class Progress:
    """Advances with the event time through a window of `total_s` seconds
    starting at `start_us` (both may be unknown: then it counts seconds from
    the first event)."""

    def __init__(self, start_us: Optional[int], total_s: Optional[float], stream=None, use_tqdm: bool = True,
                 leave: bool = False):
        self.start_us = start_us
        self.total_s = int(math.ceil(total_s)) if total_s and total_s > 0 else None
        self.events = 0
        self.bytes = 0
        self.stream = stream
        self._bar = None
        self._last = 0.0
        self._done_s = 0
        bars = _auto() if _tqdm == "auto" else _tqdm
        if use_tqdm and bars is not None:
            where = {} if stream is None else {"file": stream}
            self._bar = bars.tqdm(total=self.total_s, unit="s", desc="velkdaq", leave=leave, **where)

    def update(self, time_us: int, nbytes: int, events: int = 1) -> None:
        self.events += events
        self.bytes += nbytes
        if self.start_us is None:
            self.start_us = time_us
        done = max(0, int((time_us - self.start_us) // 1_000_000))
        if self.total_s:
            done = min(done, self.total_s)
        if self._bar is not None:
            if done > self._done_s:
                self._bar.update(done - self._done_s)
                self._done_s = done
            self._bar.set_postfix_str(self._postfix(), refresh=False)
            return
        self._done_s = done
        now = time.monotonic()
        if now - self._last >= 0.5:
            self._last = now
            self._line()

    def _postfix(self) -> str:
        return f"{self.events} events, {self.bytes / 1e6:.1f} MB"

    def _line(self, end: str = "\r") -> None:
        stream = self.stream if self.stream is not None else sys.stderr
        total = f"/{self.total_s}" if self.total_s else ""
        stream.write(f"velkdaq: {self._done_s}{total} s, {self._postfix()}{end}")
        stream.flush()

    def close(self, ended: bool = False) -> None:
        """`ended`: the read reached the end of its window."""
        if self._bar is not None:
            if ended and self.total_s and self._done_s < self.total_s:  # no event on the window's end
                self._bar.update(self.total_s - self._done_s)
            self._bar.set_postfix_str(self._postfix())
            self._bar.close()
            self._bar = None
        else:
            self._line("\n")
