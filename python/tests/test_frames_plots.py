"""A window as a DataFrame and a Dataset, pictures that show the data with
labelled axes, and the notebook display of files, channels and events."""

import io
import sys

import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import velkdaq  # noqa: E402
from conftest import event_time  # noqa: E402

CHANNELS = ["WAVE,SPECT_FLOAT,samples=8", "DEV,DEV_INT16_4,samples=6", "T1,UPD,every=3,offset=2",
            "SC,SPECT_DOUBLE,samples=1", "SPARSE,SPECT_INT32,every=2,samples=3",
            "CAM,IMAGE,width=5,height=4,bpp=1,every=2", "GEN,GENERIC_SPECT,members=2,samples=3"]


@pytest.fixture(scope="module")
def files(mkrun):
    return mkrun("2024", CHANNELS, files=2, events_per_file=6, descriptions=True)


@pytest.fixture(scope="module")
def window(files):
    return velkdaq.arrays(files, channels=["WAVE", "DEV", "T1", "SC", "SPARSE", "CAM", "GEN"])


def test_pandas_frame_of_slow_and_scalar_channels(window):
    df = window.to_pandas()
    assert list(df.columns) == ["number", "T1", "SC", "updated"]
    assert str(df.index.dtype) == "datetime64[ns]" and df.index[0] == event_time(1)
    # T1 is updated at 3, 6, 9, 12: NaN before, its last value carried after.
    assert df["T1"].iloc[:2].isna().all()
    np.testing.assert_array_equal(df["T1"].iloc[2:], 0.5 * np.array([3, 3, 3, 6, 6, 6, 9, 9, 9, 12]))
    assert "T1" in df["updated"].iloc[2] and "T1" not in df["updated"].iloc[3]
    np.testing.assert_array_equal(df["SC"], np.arange(1, 13))
    sparse = velkdaq.to_pandas(window, ["SC", "T1"])
    assert list(sparse.columns) == ["number", "SC", "T1", "updated"]
    with pytest.raises(ValueError, match="'WAVE' is not a slow or scalar channel"):
        window.to_pandas(["WAVE"])


def test_xarray_dataset_with_dims_coords_and_units(window):
    ds = window.to_xarray()
    assert ds["WAVE"].dims == ("event", "WAVE_sample") and ds["WAVE"].shape == (12, 8)
    assert ds["DEV"].dims == ("event", "DEV_member", "DEV_sample")
    assert ds["CAM"].dims == ("event", "CAM_y", "CAM_x")
    assert list(ds["number"].values) == list(range(1, 13)) and ds["time"].values[0] == event_time(1)
    assert ds["WAVE"].attrs["units"] == "V" and ds["WAVE"].attrs["description"] == "test channel WAVE"
    assert ds["WAVE"].dtype == np.float32
    # SPARSE is in the odd events only: NaN rows in the others.
    assert np.isnan(ds["SPARSE"].values[1]).all() and ds["SPARSE"].values[0][0] == 1
    assert np.isnan(ds["T1"].values[0]) and ds["T1"].values[2] == 1.5
    # A generic spectrum's samples sit where its blocks' start and increment put them.
    assert window.axes["GEN"] == (0.0, 1.0) and window.axes["WAVE"] is None
    assert ds["GEN"].dims == ("event", "GEN_group", "GEN_sample")
    np.testing.assert_array_equal(ds["GEN_sample"].values, [0.0, 1.0, 2.0])


def test_a_missing_optional_package_says_what_to_install(window, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="python3-pandas"):
        window.to_pandas()


def _png(fig) -> np.ndarray:
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=50)
    plt.close(fig)
    buf.seek(0)
    return plt.imread(buf)


def _not_blank(pixels):
    assert pixels[..., :3].std() > 0.05


def test_window_plot_panels_and_labels(window):
    fig = velkdaq.plot(window, ["WAVE", "DEV", "T1", "CAM"])
    wave, dev, t1, cam = fig.axes[:4]
    assert (wave.get_xlabel(), wave.get_ylabel()) == ("sample", "WAVE [V]")
    assert wave.get_xlim() == (0, 7) and wave.get_title() == "WAVE, event 12"
    assert len(dev.get_lines()) == 4 and dev.get_legend() is not None  # members overlaid
    assert t1.get_xlabel() == "time (UTC)" and t1.get_ylabel() == "T1 [V]"
    steps, marks = t1.get_lines()[:2]
    assert list(marks.get_ydata()) == [1.5, 3.0, 4.5, 6.0]  # one mark per update
    assert (cam.get_xlabel(), cam.get_ylabel()) == ("x (pixel)", "y (pixel)") and cam.images
    assert fig.axes[4].get_ylabel() == "CAM [V]"  # the colour bar
    _not_blank(_png(fig))


def test_channel_plot_of_one_file(files):
    with velkdaq.open(files[0]) as f:
        ax = f["WAVE"].plot(entry=0)
        assert ax.get_title() == "WAVE, event 1"
        np.testing.assert_array_equal(ax.get_lines()[0].get_ydata(), 1 + 0.25 * np.arange(8))
        _not_blank(_png(ax.figure))
        ax = f["SC"].plot()
        assert ax.get_xlabel() == "time (UTC)" and len(ax.get_lines()[0].get_ydata()) == 6
        plt.close(ax.figure)


def test_notebook_display(files, window):
    with velkdaq.open(files[0]) as f:
        page = f._repr_html_()
        assert "<table>" in page and "SPECT_FLOAT" in page and "DEV_INT16_4" in page and ">6<" in page
        assert "test channel WAVE" in f["WAVE"]._repr_html_()
    with velkdaq.read(files, channels=["WAVE", "T1"]) as r:
        ev = list(r)[3]
    page = ev._repr_html_()
    assert "(8,) float32" in page and "carried" in page
    assert "(12, 4, 6) int16" in window._repr_html_()
