// What velkdaq.read asks of a reader, in plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk_py {

struct read_request {
    std::vector<std::string> files;     // explicit files, in reading order
    std::vector<std::string> channels;  // channel texts "NAME[:SUB][;nick]"
    std::vector<std::string> keys;      // "NAME" or "NAME:SUB", parallel to channels
    int synch = 0;                      // velk_daq_slicer_synch_mode
    int64_t start_us = 0, stop_us = 0;  // window, µs since the epoch; 0: open
    int64_t tolerance_us = -1;          // -1: the reader's default
    int64_t step_events = -1, step_us = -1;
    // A request resolved by the reader's init (experiment and time window,
    // or runs) instead of an explicit file list.
    bool by_request = false;
    std::string exp, stream, catalogue, data_dir;
    int run_first = 0, run_last = 0;
    bool ignore_close_time = false;     // lifts the close-time rule for this reader
};

}  // namespace velk_py
