// A reader of one generation over a velkdaq.read request: configured and
// started in the constructor, then one aligned event per next_event, each
// delivered channel described for numpy (copied, or viewed in place).
//
// Views point into the reader's own result entries: valid until the next
// next_event, close or destruction. The binding calls next_event with the GIL
// released; the handle is used by one thread at a time (the Python object
// holds its own lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_arrays.h"
#include "read_request.h"
#include "velk_daq_reader_losses.h"
#include "velk_generation.h"

namespace velk_py {

// One channel of one delivered event.
struct delivered_channel {
    int index;          // position in the request's channel list
    bool updated;       // this event brought it (false: a slow channel's last value)
    uint64_t number;    // the entry's own event number and time
    int64_t time_us;
    block_value value;  // numeric layouts point into the reader's copy
    uint64_t bytes;     // channel header + data delivered
};

struct delivered_event {
    uint64_t number = 0;
    int64_t time_us = 0;
    std::vector<delivered_channel> channels;
};

template <class G>
class reader_handle {
public:
    // Configures the reader and gives it its files (resolving a request by
    // time or runs); throws status_error with the reader's status and its
    // last error text.
    explicit reader_handle(const read_request& req);
    ~reader_handle();
    reader_handle(const reader_handle&) = delete;
    reader_handle& operator=(const reader_handle&) = delete;

    // The files the reader reads, in reading order.
    std::vector<std::string> files() const;
    // Starts the reader; throws status_error.
    void start();
    // The next aligned event; false at the end of the data.
    bool next_event(delivered_event* ev);
    // The reader's duration estimate of the request (µs), or a negative code.
    double period_us();
    // The reader's account of what it could not hand out so far (a copy).
    std::vector<velk_daq_reader_loss> losses();
    void close();

private:
    struct impl;
    std::unique_ptr<impl> p_;
};

}  // namespace velk_py
