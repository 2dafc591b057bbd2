// What the catalogue needs to know from inside a DAQ file: its generation and
// the seconds of its first and last events, found by loading its tables.
#pragma once

#include <cstdint>
#include <string>

struct velk_file_facts {
    int generation = 0;         // 0 legacy, 2010 or 2024
    uint32_t first_second = 0;  // least event_time_first.timeup over the event types, 0 skipped
    uint32_t last_second = 0;   // greatest event_time_last.timeup
};

// Tries the table sets of the 2024, 2010 and legacy generations in turn;
// the first that loads decides. true with `out` filled; false when none
// loads, with *why naming each generation's load code.
bool velk_probe_daq_file(const std::string& path, velk_file_facts* out, std::string* why);
