"""Exceptions raised by velkdaq, carrying the library's status code and text."""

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


class Error(RuntimeError):
    """A failure reported by the library.

    ``code`` is the library's status code (one of the constants of this
    module, e.g. ``BAD_FILE_FORMAT``), ``text`` the library's text for it
    ("Invalid file format"), ``detail`` what was being done (which file,
    which channel).
    """

    def __init__(self, code: int, text: str, detail: str = ""):
        super().__init__(f"{detail}: {text} ({code})" if detail else f"{text} ({code})")
        self.code = code
        self.text = text
        self.detail = detail


class ChannelNotFoundError(Error, KeyError):
    """A requested channel is not in the file (status ``NOT_FOUND``)."""

    __str__ = Error.__str__


class FilesNotFoundError(Error):
    """No file to read (status ``FILES_NOT_FOUND``)."""


def error_for(code: int, text: str, detail: str) -> Error:
    """The exception of the right class for a library status."""
    if code == NOT_FOUND:
        return ChannelNotFoundError(code, text, detail)
    if code == FILES_NOT_FOUND:
        return FilesNotFoundError(code, text, detail)
    return Error(code, text, detail)
