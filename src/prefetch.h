// Asks the memory for every cache line of a record, so that the misses of
// several records overlap instead of following one another. A prefetch
// never faults: the range may be a guess.
#pragma once

#include <cstddef>
#include <cstdint>

inline void velk_prefetch_lines(uint64_t addr, size_t size) {
    const char* a = reinterpret_cast<const char*>(static_cast<uintptr_t>(addr));
    for (size_t i = 0; i < size; i += 64) __builtin_prefetch(a + i);
}
