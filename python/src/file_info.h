// What a file says about itself, in generation-free records: its channels
// (dictionary entry and XML description) and its events (event index table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raw_array.h"

namespace velk_py {

struct bit_info {
    int bit;
    std::string name, description;
};

struct dim_info {
    int dim;
    std::string name, description, units;
};

struct channel_info {
    std::string name;
    unsigned key = 0;
    int type = 0;             // sub-block type code, the generation's own
    int members = 1;          // channels in one block (device members)
    int count = 0;            // events holding the channel in the file
    uint32_t event_mask = 0;  // bit t: event type t
    uint32_t type_mask = 0;
    bool described = false;   // the XML description names the channel
    std::string description, units, server, subsystem;
    int max_size = 0;
    std::vector<bit_info> bits;
    std::vector<dim_info> dims;
};

struct event_list {
    raw_array numbers;  // u8
    raw_array times;    // M8[us]
    raw_array types;    // i4
};

}  // namespace velk_py
