// A whole window of aligned events gathered as arrays: per channel its
// entries stacked (channel_collector), and per event its number, time and,
// per channel, the row of the entry it delivered (a slow channel's carried
// value points at its last row; -1 where the event has none of the channel).
// Built while the GIL is released, one event at a time, each block copied
// once straight into its channel's rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "channel_values.h"
#include "reader_handle.h"

namespace velk_py {

struct window_values {
    raw_array numbers;                   // u8, one per event
    raw_array times;                     // M8[us]
    raw_array rows;                      // i8, (events, channels)
    std::vector<channel_values> channels;
};

class window_builder {
public:
    // `reserve`: per channel, the entries expected (0: unknown). With
    // `prefault` (the reserve is what will be read) each channel's buffer is
    // faulted in by a thread of its own as soon as it is made, so the
    // caller's thread copies into memory the kernel zeroed meanwhile.
    window_builder(size_t channels, const std::vector<size_t>& reserve, bool prefault);
    ~window_builder();
    window_builder(const window_builder&) = delete;
    window_builder& operator=(const window_builder&) = delete;
    void add(const delivered_event& ev);
    size_t events() const { return numbers_.size(); }
    // Hands everything over; the builder is empty afterwards.
    window_values finish();

private:
    void prefault(size_t channel);
    void stop_prefaulting();

    std::vector<channel_collector> chans_;
    bool prefault_ = false;
    std::vector<std::thread> faulting_;
    std::atomic<bool> stop_{false};
    std::vector<uint64_t> numbers_;
    std::vector<int64_t> times_;
    std::vector<int64_t> rows_;
    std::vector<int64_t> last_;
};

}  // namespace velk_py
