// The pieces the extension module is assembled from.
#pragma once

#include <pybind11/pybind11.h>

#include "channel_values.h"

namespace velk_py {

namespace py = pybind11;

// Under the GIL: a channel's values as a dict (number, time, records, and
// data or columns and counts).
py::dict values_dict(channel_values&& v);

void bind_file(py::module_& m);
void bind_reader(py::module_& m);
void bind_channel_text(py::module_& m);
void bind_messages(py::module_& m);
void bind_export(py::module_& m);

}  // namespace velk_py
