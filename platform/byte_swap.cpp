// Word reversal and the process-wide record format of each generation.
#include <atomic>

#include "byte_order.h"
#include "event_util.h"

namespace {
// Both formats start at 1 and are shared by every thread of the process.
std::atomic<int> g_format_2010{1};
std::atomic<int> g_format_2024{1};
}  // namespace

void velk_swap4(const void* src, void* dst, size_t count) { velk_bo::swap_words32(src, dst, count); }

uint64_t swap8bytes(uint64_t v) { return velk_bo::bswap64(v); }

// Each store is atomic by itself, but setting both generations takes two calls, so a reader in
// between can see one new and one old value.
void set_data_format_2010(int format) { g_format_2010.store(format); }
void set_data_format_2024(int format) { g_format_2024.store(format); }
int get_data_format_2010() { return g_format_2010.load(); }
int get_data_format_2024() { return g_format_2024.load(); }
