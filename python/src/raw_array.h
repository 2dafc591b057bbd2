// Array material built while the GIL is released: a numpy type string, a
// shape and a malloc buffer. Turned into a numpy array under the GIL by
// to_numpy, which hands the buffer to the array (freed through a capsule
// when the array dies), so the data are copied once, out of the library.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velk_py {

namespace py = pybind11;

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

struct raw_array {
    std::string dtype;                 // numpy type string: "f4", "M8[us]", "S80", ">u2"
    std::vector<py::ssize_t> shape;
    std::unique_ptr<void, free_deleter> buffer;

    // Allocates `bytes` (at least one, so that an empty array has a buffer);
    // throws std::bad_alloc when out of memory.
    static raw_array allocate(std::string dtype, std::vector<py::ssize_t> shape, size_t bytes);
    unsigned char* data() const { return static_cast<unsigned char*>(buffer.get()); }
};

// A named column of records (one element per record).
struct column {
    std::string name;
    raw_array values;
};

// Under the GIL: an array that owns raw's buffer.
py::array to_numpy(raw_array&& raw);
// Under the GIL: a dict of column name to array.
py::dict to_numpy(std::vector<column>&& columns);

}  // namespace velk_py
