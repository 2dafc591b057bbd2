"""Progress of a read: events and MB against the window's estimated total,
with tqdm when it is installed and a plain stderr line otherwise."""

from __future__ import annotations

import sys
import time
from typing import Optional

try:  # optional: Debian's python3-tqdm
    import tqdm as _tqdm
except ImportError:  # pragma: no cover - depends on the installation
    _tqdm = None


class Progress:
    """Advances with the event time through a window of `total_s` seconds
    starting at `start_us` (both may be unknown: then it counts events)."""

    def __init__(self, start_us: Optional[int], total_s: Optional[float], stream=None, use_tqdm: bool = True):
        self.start_us = start_us
        self.total_s = total_s if total_s and total_s > 0 else None
        self.events = 0
        self.bytes = 0
        self.stream = stream if stream is not None else sys.stderr
        self._bar = None
        self._last = 0.0
        self._done_s = 0.0
        if use_tqdm and _tqdm is not None:
            self._bar = _tqdm.tqdm(total=round(self.total_s, 1) if self.total_s else None, unit="s",
                                   unit_scale=False, file=self.stream, desc="velkdaq", leave=False)

    def update(self, time_us: int, nbytes: int) -> None:
        self.events += 1
        self.bytes += nbytes
        if self.start_us is None:
            self.start_us = time_us
        done = max(0.0, (time_us - self.start_us) / 1e6)
        if self.total_s:
            done = min(done, self.total_s)
        if self._bar is not None:
            step = round(done - self._done_s, 1)
            if step > 0:
                self._bar.update(step)
                self._done_s += step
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
        total = f"/{self.total_s:.0f}" if self.total_s else ""
        self.stream.write(f"velkdaq: {self._done_s:.0f}{total} s, {self._postfix()}{end}")
        self.stream.flush()

    def close(self) -> None:
        if self._bar is not None:
            self._bar.set_postfix_str(self._postfix())
            self._bar.close()
            self._bar = None
        else:
            self._line("\n")
