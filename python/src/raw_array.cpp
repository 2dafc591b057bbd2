/*
 * Hands malloc buffers filled without the GIL to numpy arrays, singly or as a dict of named
 * columns.
 */
#include "raw_array.h"

#include <new>

namespace velk_py {

raw_array raw_array::allocate(std::string dtype, std::vector<py::ssize_t> shape, size_t bytes) {
    raw_array r;
    r.dtype = std::move(dtype);
    r.shape = std::move(shape);
    r.buffer.reset(std::malloc(bytes > 0 ? bytes : 1));
    if (!r.buffer) throw std::bad_alloc();
    return r;
}

py::array to_numpy(raw_array&& raw) {
    void* p = raw.buffer.release();
    // release() has emptied the unique_ptr, so from here the capsule alone owns the buffer and
    // frees it when the array goes.
    py::capsule owner(p, [](void* q) { std::free(q); });
    return py::array(py::dtype(raw.dtype), raw.shape, p, owner);
}

py::dict to_numpy(std::vector<column>&& columns) {
    py::dict d;
    for (column& c : columns) d[py::str(c.name)] = to_numpy(std::move(c.values));
    return d;
}

}  // namespace velk_py
