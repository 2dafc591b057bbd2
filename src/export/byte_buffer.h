// A malloc'ed block of bytes: its pages become resident only as they are
// written, so a chunk buffer of a channel that never fills costs what it
// holds, not its size.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>

namespace velk_export_detail {

struct free_bytes {
    void operator()(unsigned char* p) const { std::free(p); }
};
using byte_buffer = std::unique_ptr<unsigned char[], free_bytes>;

inline byte_buffer allocate_bytes(size_t n) {
    auto* p = static_cast<unsigned char*>(std::malloc(n != 0 ? n : 1));
    if (p == nullptr) throw std::bad_alloc();
    return byte_buffer(p);
}

}  // namespace velk_export_detail
