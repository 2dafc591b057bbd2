"""Exceptions and warnings of velkdaq, carrying the library's status code and
text. Every class survives pickle with its class, code and text, so an error
raised in a Dask worker reaches the client as itself."""

from . import _velkdaq

# The library's status codes (velk_daq_reader_status).
OK = 0
NO_DATA = -1
NOT_READY = -2
OUT_OF_WINDOW = -3
NOT_INIT = -4
NOT_FOUND = -5
INTERN_ERROR = -6
INV_PARAM = -7
NOT_ALLOWED = -8
BAD_FILE_FORMAT = -9
FILES_NOT_FOUND = -10

CLOSE_TIME_VARIABLE = "VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME"


class Error(RuntimeError):
    """A failure reported by the library.

    ``code`` is the library's status code (one of the constants of this
    module, e.g. ``BAD_FILE_FORMAT``), ``text`` the library's text for it
    ("Invalid file format"), ``detail`` what was being done (which file,
    which channel).
    """

    def __init__(self, code: int, text: str = None, detail: str = ""):
        text = _velkdaq.status_text(code) if text is None else text
        super().__init__(f"{detail}: {text} ({code})" if detail else f"{text} ({code})")
        self.code = code
        self.text = text
        self.detail = detail

    def __reduce__(self):
        return type(self), (self.code, self.text, self.detail)

    # KeyError's str() would quote the message: every subclass reads the same.
    def __str__(self) -> str:
        return RuntimeError.__str__(self)


class ChannelNotFoundError(Error, KeyError):
    """A requested channel is not in the file, or in no file of a request
    (status ``NOT_FOUND``)."""


class FilesNotFoundError(Error):
    """No file to read (status ``FILES_NOT_FOUND``), or a file refused (still
    being written, by the close-time rule)."""


class RequestError(Error, ValueError):
    """A request the data cannot answer as asked (status ``INV_PARAM``): a
    member beyond a block's members, files of another generation."""


class ClosedError(Error, ValueError):
    """An operation on a closed file or reader (status ``NOT_INIT``)."""


class DataLossError(Error):
    """A read lost data (``strict=True``); ``losses`` holds the account."""

    def __init__(self, code: int = INTERN_ERROR, text: str = None, detail: str = "", losses=()):
        super().__init__(code, text, detail)
        self.losses = tuple(losses)

    def __reduce__(self):
        return type(self), (self.code, self.text, self.detail, self.losses)


class DataLossWarning(UserWarning):
    """A read delivered less than its files hold; ``losses`` holds the
    account (``reader.losses`` too)."""

    def __init__(self, message: str, losses=()):
        super().__init__(message)
        self.losses = tuple(losses)

    def __reduce__(self):
        return type(self), (str(self), self.losses)


def error_for(code: int, text: str, detail: str) -> Error:
    """The exception of the right class for a library status."""
    if code == NOT_FOUND:
        return ChannelNotFoundError(code, text, detail)
    if code == FILES_NOT_FOUND:
        return FilesNotFoundError(code, text, detail)
    if code == INV_PARAM:
        return RequestError(code, text, detail)
    if code == NOT_INIT:
        return ClosedError(code, text, detail)
    return Error(code, text, detail)
