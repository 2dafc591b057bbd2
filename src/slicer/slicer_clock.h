// Small helpers shared by the slicer's member definitions.
#pragma once

#include <chrono>
#include <cstdint>

// Monotonic time in microseconds, for the timing traces.
inline double slicer_now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A number that tells channel readers apart in the traces.
inline unsigned slicer_reader_id(const void* reader) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(reader));
}
