/*
 * Gathers delivered events into one window of arrays. Each add appends a row of per-channel
 * indices and stores new blocks in the channel collectors; last_ remembers each channel's latest
 * entry, so carried values share it. Helper threads may fault large buffers in meanwhile, and
 * finish joins them before handing the arrays over.
 */
#include "window_builder.h"

#include <sys/mman.h>

#include <algorithm>

namespace velk_py {

window_builder::window_builder(size_t channels, const std::vector<size_t>& reserve, bool prefault)
    : chans_(channels), prefault_(prefault), last_(channels, -1) {
    for (size_t i = 0; i < channels && i < reserve.size(); ++i) chans_[i].reserve(reserve[i]);
}

// Joining is required here: destroying a joinable std::thread terminates the process.
window_builder::~window_builder() { stop_prefaulting(); }

// Faults the channel's buffer in, 2 MiB at a time, until done or stopped.
// Only page tables change: the caller's copies into the same pages meanwhile
// are unaffected, and a buffer moved by a growth is left as it is.
void window_builder::prefault(size_t channel) {
    size_t bytes = 0;
    unsigned char* p = static_cast<unsigned char*>(chans_[channel].rows_buffer(&bytes));
    // Under 4 MiB no thread is started; 5 MiB is faulted in steps of 2, 2 and 1 MiB.
    if (p == nullptr || bytes < (size_t(4) << 20)) return;
    faulting_.emplace_back([this, p, bytes] {
        constexpr size_t step = size_t(2) << 20;
        for (size_t off = 0; off < bytes && !stop_.load(std::memory_order_relaxed); off += step)
            if (madvise(p + off, std::min(step, bytes - off), MADV_POPULATE_WRITE) != 0) return;
    });
}

void window_builder::stop_prefaulting() {
    // Set before joining, so each thread ends after at most the step in progress.
    stop_ = true;
    for (std::thread& t : faulting_) t.join();
    faulting_.clear();
}

void window_builder::add(const delivered_event& ev) {
    const size_t n = chans_.size();
    rows_.resize(rows_.size() + n, -1);
    // Taken after the resize, which may move the storage.
    int64_t* row = rows_.data() + rows_.size() - n;
    for (const delivered_channel& c : ev.channels) {
        channel_collector& col = chans_[size_t(c.index)];
        // A carried value is stored too when the window has no entry of its channel yet; later
        // repeats reuse that row, giving 0, 0, 1 once an update arrives third.
        if (c.updated || last_[size_t(c.index)] < 0) {
            col.add(c.number, c.time_us, c.value);
            last_[size_t(c.index)] = int64_t(col.size()) - 1;
            if (prefault_ && col.size() == 1) prefault(size_t(c.index));
        }
        row[c.index] = last_[size_t(c.index)];
    }
    numbers_.push_back(ev.number);
    times_.push_back(ev.time_us);
}

window_values window_builder::finish() {
    stop_prefaulting();
    window_values w;
    w.numbers = vector_array("u8", numbers_);
    w.times = vector_array("M8[us]", times_);
    w.rows = vector_array("i8", rows_);
    w.rows.shape = {py::ssize_t(numbers_.size()), py::ssize_t(chans_.size())};
    for (channel_collector& c : chans_) w.channels.push_back(c.finish());
    chans_.clear();
    numbers_.clear();
    times_.clear();
    rows_.clear();
    last_.clear();
    return w;
}

}  // namespace velk_py
