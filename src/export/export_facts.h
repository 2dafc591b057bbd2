// What the attributes of an export tell: per channel what its first row
// and the files' descriptions said, and for the root the request as the
// reader took it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export_plan.h"
#include "velk_export.h"

namespace velk_export_detail {

struct channel_facts {
    planned_channel request;
    std::string name;          // as the reader holds it
    int subchannel = -1;
    bool seen = false;         // a row was delivered
    uint32_t dtype = 0;        // of the first row (a member's type, the device's above it)
    bool sampled = false;      // the block has a sampling axis
    double sampling_start = 0, sampling_increment = 1;
    int members = 1;           // device member count (1 for single channels)
    bool described = false;    // a file's description names the channel
    std::string units, description;
    std::vector<std::string> source_files;  // the files whose dictionary holds it
};

struct root_facts {
    std::string generation;
    std::vector<std::string> files;
    int64_t tolerance_us = 0;  // as the reader aligned
};

}  // namespace velk_export_detail
