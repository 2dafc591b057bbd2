// Asks the memory for every cache line of a record, so that the misses of
// several records overlap instead of following one another. A prefetch
// never faults: the range may be a guess. An entry without the record
// (address 0) asks for nothing.
#pragma once

#include <cstddef>
#include <cstdint>

inline void velk_prefetch_lines(uint64_t addr, size_t size) {
    if (addr == 0) return;
    for (size_t i = 0; i < size; i += 64)  // integer sums: no pointer is formed past the record
        __builtin_prefetch(reinterpret_cast<const void*>(static_cast<uintptr_t>(addr + i)));
}
