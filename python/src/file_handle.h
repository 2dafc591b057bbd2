// One DAQ file opened through the table set of its generation. The set stays
// loaded (baskets mapped, tables in memory) from load until close; channel
// reads make a channel reader on it, wait for its decoding, copy every
// event out and clean the reader before returning.
//
// Thread use: every public call takes the handle's mutex, so a close never
// pulls the set from under a read running on another Python thread. The
// binding calls load, events and read_channel with the GIL released.
#pragma once

#include <cstdint>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "channel_values.h"
#include "file_info.h"
#include "velk_daq_read_chan_t.h"
#include "velk_file_get_tables_t.h"

namespace velk_py {

// Which of a channel's entries a read keeps: entries [first, stop) counted
// from 0 in event order, and of those the ones with start_us <= time <=
// stop_us (both ends included, as the reader's window is).
struct entry_range {
    int64_t first = 0;
    int64_t stop = INT64_MAX;
    int64_t start_us = INT64_MIN;
    int64_t stop_us = INT64_MAX;
};

template <class G>
class file_handle {
public:
    file_handle() : set_(1) {}
    ~file_handle() { close(); }
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;

    // The table set's load result: 0 loaded, otherwise its code (the set
    // is then empty).
    int load(const std::string& path);
    void close();
    bool is_open();

    std::vector<channel_info> channels();
    event_list events();
    // The events of channel `name` (member `sub` of a device block or group
    // of a generic spectrum, or -1 for the whole block) within `range`.
    // Throws status_error: NOT_INIT when closed, NOT_FOUND when the file
    // lacks the channel, INV_PARAM for a member beyond the block's, other
    // reader failures.
    channel_values read_channel(const std::string& name, int sub, const entry_range& range);

private:
    using reader = velk_daq_read_chan_t<G>;
    void require_open() const;
    channel_info info_of(const typename G::cdt_entry& e) const;
    void describe(channel_info* c) const;
    void walk(reader& r, int sub, const entry_range& range, channel_collector* out);
    void check_member(const typename G::cdt_entry& e, const std::string& name, int sub) const;

    std::mutex mx_;
    velk_file_get_tables_t<G> set_;
    bool loaded_ = false;
};

extern template class file_handle<velk_gen_legacy>;
extern template class file_handle<velk_gen_2010>;
extern template class file_handle<velk_gen_2024>;

}  // namespace velk_py
