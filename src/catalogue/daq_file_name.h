// The DAQ file-name convention the catalogue builder takes files by:
//   <experiment>_<stream>_run<R>_file<F>_<YYYYMMDDTHHMMSS>.raw
// The stream may be empty (<experiment>_run<R>_...) or hold "_"; R is a
// decimal run number from 1 to 2^31-1 written without leading zeros (the
// reader looks for "_run<R>_"), F a decimal file number, the stamp a UTC time.
#pragma once

#include <cstdint>
#include <string>

struct velk_daq_name {
    std::string stream;
    int64_t run = 0;
    int64_t file_number = 0;
    uint32_t name_time = 0;
};

enum class velk_name_match {
    taken,            // named by the convention for this experiment
    other_experiment, // another experiment's name: not this catalogue's business
    not_convention,   // not named by the convention (*why says how)
};

velk_name_match velk_parse_daq_name(const std::string& base, const std::string& experiment, velk_daq_name* out,
                                    std::string* why);
