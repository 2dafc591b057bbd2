// The library's messages into Python's logging. The sink only queues whole
// lines (it is called from decoding threads, with or without the GIL, and
// must never wait for it); the queue is handed to Python on a Python thread:
// when a binding call that released the GIL takes it back, and whenever
// Python asks (velkdaq._log.forward). So no line is lost, none is split, and
// no decoding thread ever waits for the interpreter.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

namespace velk_py {

namespace py = pybind11;

// Releases the GIL for a call into the library; on the way back, with the
// GIL taken again, forwards the lines the call left queued.
class gil_released {
public:
    gil_released() : released_(std::in_place) {}
    ~gil_released();
    gil_released(const gil_released&) = delete;
    gil_released& operator=(const gil_released&) = delete;

private:
    std::optional<py::gil_scoped_release> released_;
};

// Under the GIL: the queued lines handed to velkdaq._log.emit.
void forward_messages();

void bind_messages(py::module_& m);

}  // namespace velk_py
