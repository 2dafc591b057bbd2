"""The quick-look notebook runs from end to end in a real kernel, every cell
without an error, and shows its DataFrame and pictures."""

import os

import pytest

NOTEBOOK = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python", "quick_look.ipynb")


def test_quick_look_notebook_runs(tmp_path):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    nb = nbformat.read(NOTEBOOK, as_version=4)
    client = nbclient.NotebookClient(nb, timeout=120, kernel_name="python3",
                                     resources={"metadata": {"path": str(tmp_path)}})
    client.execute()  # raises CellExecutionError on any error cell
    outputs = [o for c in nb.cells if c.cell_type == "code" for o in c.get("outputs", [])]
    assert not [o for o in outputs if o.output_type == "error"]
    shown = [o.get("data", {}) for o in outputs]
    assert sum("image/png" in d for d in shown) >= 3
    assert any("<table" in d.get("text/html", "") and "SCALAR" in d.get("text/html", "") for d in shown)
