#include "status_error.h"

#include <pybind11/pybind11.h>

#include "velk_daq_reader_records.h"

namespace velk_py {

namespace py = pybind11;

status_error::status_error(int code, const std::string& what) : std::runtime_error(what), code_(code) {}

void raise_status(int code, const std::string& what) { throw status_error(code, what); }

void register_status_error() {
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const status_error& e) {
            // The exception classes are plain Python (velkdaq/_errors.py), so
            // that users can subclass and document them like any other.
            py::object make = py::module_::import("velkdaq._errors").attr("error_for");
            py::object exc = make(e.code(), velk_daq_reader_status_text(e.code()), e.what());
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
        }
    });
}

}  // namespace velk_py
