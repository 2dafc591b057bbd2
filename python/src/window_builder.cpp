#include "window_builder.h"

namespace velk_py {

window_builder::window_builder(size_t channels, const std::vector<size_t>& reserve)
    : chans_(channels), last_(channels, -1) {
    for (size_t i = 0; i < channels && i < reserve.size(); ++i) chans_[i].reserve(reserve[i]);
}

void window_builder::add(const delivered_event& ev) {
    const size_t n = chans_.size();
    rows_.resize(rows_.size() + n, -1);
    int64_t* row = rows_.data() + rows_.size() - n;
    for (const delivered_channel& c : ev.channels) {
        channel_collector& col = chans_[size_t(c.index)];
        if (c.updated || last_[size_t(c.index)] < 0) {
            col.add(c.number, c.time_us, c.value);
            last_[size_t(c.index)] = int64_t(col.size()) - 1;
        }
        row[c.index] = last_[size_t(c.index)];
    }
    numbers_.push_back(ev.number);
    times_.push_back(ev.time_us);
}

window_values window_builder::finish() {
    window_values w;
    w.numbers = vector_array("u8", numbers_);
    w.times = vector_array("M8[us]", times_);
    w.rows = vector_array("i8", rows_);
    w.rows.shape = {py::ssize_t(numbers_.size()), py::ssize_t(chans_.size())};
    for (channel_collector& c : chans_) w.channels.push_back(c.finish());
    *this = window_builder(0, {});
    return w;
}

}  // namespace velk_py
