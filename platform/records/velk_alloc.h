// The one place through which the library allocates its own buffers (table
// copies, baskets, decoded blocks, entry arrays, result copies), so that a
// test can make the n-th allocation fail and see every caller cope. What they
// return is released with free().
#pragma once

#include <cstddef>
#include <cstdint>

void* velk_malloc(size_t n);
void* velk_calloc(size_t n, size_t size);
void* velk_realloc(void* p, size_t n);
// For allocators of their own (the decoded blocks' chunks): counts one
// allocation and says whether it is to fail.
bool velk_alloc_refused();

// Test hook: the n-th allocation from now on fails (0: none fails); returns
// the number of allocations made since the last call. Allocations are
// counted from the first call on (the first returns 0).
uint64_t velk_alloc_fail_at(uint64_t n);
