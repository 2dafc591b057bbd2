// A value that every decode thread reads (or writes) on its own cache line:
// aligning only its start would let the linker place other globals behind it
// on the same line, and each write to those would take the line from every
// reader's core.
#pragma once

#include <cstddef>

inline constexpr std::size_t velk_cache_line = 64;

template <class T>
struct alignas(velk_cache_line) velk_own_line {
    T value;
};
static_assert(sizeof(velk_own_line<int>) == velk_cache_line);
