"""pandas and xarray views of a Window."""
def to_pandas(window, channels=None):
    raise NotImplementedError
def to_xarray(window, channels=None):
    raise NotImplementedError
