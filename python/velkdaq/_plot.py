def plot(window, channels=None, **kw):
    raise NotImplementedError
