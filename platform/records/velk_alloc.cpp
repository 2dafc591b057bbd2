#include "velk_alloc.h"

#include <atomic>
#include <cstdlib>

#include "cache_line.h"

namespace {

// Counting is a write to one shared line from every thread's allocations:
// it begins only once a test has used the hook, so that a reading process
// never pays for it.
velk_own_line<std::atomic<bool>> armed{false};
std::atomic<uint64_t> made{0};
std::atomic<uint64_t> fail_at{0};

// True for the allocation that is to fail.
bool fails() {
    if (!armed.value.load(std::memory_order_relaxed)) return false;
    const uint64_t k = made.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t f = fail_at.load(std::memory_order_relaxed);
    return f != 0 && k == f;
}

}  // namespace

bool velk_alloc_refused() { return fails(); }

void* velk_malloc(size_t n) { return fails() ? nullptr : std::malloc(n); }
void* velk_calloc(size_t n, size_t size) { return fails() ? nullptr : std::calloc(n, size); }
void* velk_realloc(void* p, size_t n) { return fails() ? nullptr : std::realloc(p, n); }

uint64_t velk_alloc_fail_at(uint64_t n) {
    armed.value.store(true, std::memory_order_relaxed);
    fail_at.store(n, std::memory_order_relaxed);
    return made.exchange(0, std::memory_order_relaxed);
}
