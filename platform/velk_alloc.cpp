/*
 * Wraps malloc, calloc and realloc with a shared count of calls, so that one chosen call can be
 * made to fail as if memory had run out.
 */
#include "velk_alloc.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<uint64_t> made{0};
std::atomic<uint64_t> fail_at{0};

// True for the allocation that is to fail.
bool fails() {
    const uint64_t k = made.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t f = fail_at.load(std::memory_order_relaxed);
    return f != 0 && k == f;
}

}  // namespace

bool velk_alloc_refused() { return fails(); }

void* velk_malloc(size_t n) { return fails() ? nullptr : std::malloc(n); }
void* velk_calloc(size_t n, size_t size) { return fails() ? nullptr : std::calloc(n, size); }
void* velk_realloc(void* p, size_t n) { return fails() ? nullptr : std::realloc(p, n); }

// Restarts the count; n is 1 for the next call, 0 for no failure.
uint64_t velk_alloc_fail_at(uint64_t n) {
    fail_at.store(n, std::memory_order_relaxed);
    return made.exchange(0, std::memory_order_relaxed);
}
