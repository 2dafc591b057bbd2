// A heap block reused for shorter contents: under AddressSanitizer the bytes
// behind the length in use are made unreadable, so that a read past it is
// reported as it would be past a block of exactly that length. Without
// AddressSanitizer these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VELK_HEAP_TAIL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_HEAP_TAIL_ASAN 1
#endif
#endif

#ifdef VELK_HEAP_TAIL_ASAN
#include <sanitizer/asan_interface.h>
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

// Only the first `used` bytes of heap block p are in use.
inline void velk_heap_tail_unused(void* p, size_t used) {
#ifdef VELK_HEAP_TAIL_ASAN
    if (p == nullptr) return;
    const size_t size = __sanitizer_get_allocated_size(p);
    if (used < size) ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + used, size - used);
#else
    (void)p;
    (void)used;
#endif
}

// The whole of heap block p readable again (before it is reallocated).
inline void velk_heap_tail_whole(void* p) {
#ifdef VELK_HEAP_TAIL_ASAN
    if (p != nullptr) ASAN_UNPOISON_MEMORY_REGION(p, __sanitizer_get_allocated_size(p));
#else
    (void)p;
#endif
}
