// The record of what a walk passed over, kept where it happens: files refused
// or not read, channels a file does not list or whose basket does not open,
// events a channel reader could not decode, blocks that name no channel
// asked for. One entry per kind, file, channel, code and name; a repeat only
// counts up, so an event passed over costs an addition, and only the first
// of its kind allocates. The texts are made by whoever reads the record
// (the reader's account of losses).
//
// Not locked: each log is written and read on its owner's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk_loss {

// The values of the reader's velk_daq_loss_kind.
enum class kind : uint8_t {
    file_refused = 1,
    file_unreadable = 2,
    channel_missing = 3,
    channel_unreadable = 4,
    events_skipped = 5,
    blocks_unnamed = 6,
};

// Why a file was refused (the code of a file_refused entry); the values of
// the reader's velk_daq_refusal.
enum class refusal : int {
    not_closed = 1,
    other_stream = 2,
    other_generation = 3,
    tables_not_loaded = 4,
    unreadable = 5,
};

struct entry {
    kind what;
    std::string file;
    int channel;  // the channel's index in the request; -1 for none
    int code;     // load code, reader status or refusal
    std::string name;  // blocks_unnamed: the name the blocks carry
    uint64_t count;
};

class log {
public:
    // The entry of these facts, made with a count of 0 on first use; its
    // index stays valid until clear.
    size_t find_or_add(kind what, std::string_view file, int channel, int code, std::string_view name = {}) {
        for (size_t k = 0; k < v_.size(); ++k) {
            const entry& e = v_[k];
            if (e.what == what && e.channel == channel && e.code == code && e.file == file && e.name == name)
                return k;
        }
        v_.push_back(entry{what, std::string(file), channel, code, std::string(name), 0});
        return v_.size() - 1;
    }
    // Adds `n` to the entry of these facts; true when it is new.
    bool add(kind what, std::string_view file, int channel, int code, uint64_t n, std::string_view name = {}) {
        const size_t before = v_.size();
        v_[find_or_add(what, file, channel, code, name)].count += n;
        return v_.size() != before;
    }
    void count(size_t k, uint64_t n = 1) { v_[k].count += n; }
    // Whether a file is recorded with this kind (any channel or code).
    bool has(kind what, std::string_view file) const {
        for (const entry& e : v_)
            if (e.what == what && e.file == file) return true;
        return false;
    }
    const std::vector<entry>& entries() const { return v_; }
    bool empty() const { return v_.empty(); }
    void clear() { v_.clear(); }

private:
    std::vector<entry> v_;
};

}  // namespace velk_loss
