// The archive's DAQ file-name convention, for every scan of DAQ files (the
// catalogue builder's, a reader's local scans) and the catalogue's stream
// filter:
//   <experiment>_<stream>_run<R>_file<F>_<YYYYMMDDTHHMMSS>.raw
// The stream may be empty (<experiment>_run<R>_...) or hold "_"; R is a
// decimal run number from 1 to 2^31-1 written without leading zeros (the
// reader looks for "_run<R>_"), F a decimal file number, the stamp a UTC time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest stream name a request or a catalogue query may carry.
constexpr size_t velk_stream_name_max = 31;

struct velk_daq_name {
    std::string stream;  // empty when the name has no stream part
    int64_t run = 0;
    int64_t file_number = 0;
    uint32_t name_time = 0;
};

enum class velk_name_match {
    taken,            // named by the convention for this experiment
    other_experiment, // another experiment's name (or no experiment given): not this scan's business
    not_convention,   // not named by the convention (*why says how)
};

// Parses the base name `base` (no directory part) as a file of `experiment`.
// `out` is filled only when the name is taken; `why` only when it is not
// named by the convention. A name with a stream part but no run part is not
// named by the convention.
velk_name_match velk_parse_daq_name(const std::string& base, const std::string& experiment, velk_daq_name* out,
                                    std::string* why);

// Whether `stream` may be asked for: null or empty (every stream), or at
// most velk_stream_name_max characters.
bool velk_valid_stream_name(const char* stream);

// Whether a request of `experiment` for `stream` admits the file `name`
// (a directory part is ignored). Only a name of the convention whose stream
// part differs from `stream` is refused: names outside the convention, of
// another experiment, and names without a stream part are admitted, and a
// null or empty `stream` admits every name. The catalogue's queries with a
// stream apply the same rule to its rows.
bool velk_stream_admits(const std::string& name, const std::string& experiment, const char* stream);
