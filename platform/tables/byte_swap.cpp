// Word reversal and the process-wide record format of each generation.
#include <atomic>

#include "byte_order.h"
#include "cache_line.h"
#include "event_util.h"

namespace {
// Every decode thread reads these per block and the 2024 decode sets its
// format per event: each on a cache line of its own, and a set that changes
// nothing writes nothing, so the line stays shared among the cores instead
// of moving from core to core with every event.
velk_own_line<std::atomic<int>> g_format_2010{1};
velk_own_line<std::atomic<int>> g_format_2024{1};

void store_if_changed(velk_own_line<std::atomic<int>>& f, int format) {
    if (f.value.load(std::memory_order_relaxed) != format) f.value.store(format);
}
}  // namespace

void velk_swap4(const void* src, void* dst, size_t count) { velk_bo::swap_words32(src, dst, count); }

uint64_t swap8bytes(uint64_t v) { return velk_bo::bswap64(v); }

void set_data_format_2010(int format) { store_if_changed(g_format_2010, format); }
void set_data_format_2024(int format) { store_if_changed(g_format_2024, format); }
int get_data_format_2010() { return g_format_2010.value.load(); }
int get_data_format_2024() { return g_format_2024.value.load(); }
