// velkdaq._velkdaq: the binding over the library's classes. The Python
// conveniences (open, read, the dask helpers) are plain Python beside it.
#include <pybind11/pybind11.h>

#include "event_util.h"
#include "module_parts.h"
#include "status_error.h"
#include "velk_daq_reader_records.h"

PYBIND11_MODULE(_velkdaq, m) {
    m.doc() = "Binding of the velkdaq library; use the velkdaq package instead.";
    velk_py::register_status_error();
    velk_py::bind_file(m);
    velk_py::bind_reader(m);
    velk_py::bind_channel_text(m);
    velk_py::bind_messages(m);
    velk_py::bind_export(m);
    m.def(
        "type_name",
        [](int code) -> std::string {
            const velk_data_type_info* t = velk_data_type(uint32_t(code));
            return t != nullptr && t->code == code ? t->name : "UNKNOWN_" + std::to_string(code);
        },
        pybind11::arg("code"), "The name of a sub-block type code (\"SPECT_FLOAT\", ...).");
    m.def("status_text", &velk_daq_reader_status_text, pybind11::arg("code"), "The library's text of a status code.");
}
