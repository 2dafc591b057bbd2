"""The library's messages as records of the logging logger "velkdaq": debug
traces at DEBUG, the print functions' output at INFO, data not delivered at
WARNING, failures at ERROR. Without any logging configuration Python's last
resort handler still prints WARNING and above on stderr, as a terminal
showed them before; a notebook shows them under its cell.

The binding queues each whole line as the library writes it (from any
thread) and hands the queue over whenever it takes the GIL back after a
call into the library; ``forward()`` empties it at any other moment (at the
end of a read, and at exit, for lines of threads still running after the
last call)."""

from __future__ import annotations

import atexit
import logging

from . import _velkdaq

logger = logging.getLogger("velkdaq")

# velk_message_level to logging's levels.
LEVELS = {0: logging.DEBUG, 1: logging.INFO, 2: logging.WARNING, 3: logging.ERROR}
STREAMS = {1: "stdout", 2: "stderr"}

def emit(batch) -> None:
    """Called by the binding with (level, stream, text) tuples, in order."""
    for level, stream, text in batch:
        logger.log(LEVELS.get(level, logging.ERROR), "%s", text, extra={"velkdaq_stream": STREAMS.get(stream)})


def forward() -> None:
    """Hands every line queued so far to logging."""
    _velkdaq.forward_messages()


def install() -> None:
    _velkdaq.install_message_sink(True)
    atexit.register(forward)
