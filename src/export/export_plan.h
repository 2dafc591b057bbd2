// A request checked and made concrete before anything is read: the channel
// groups' names, the files (paths made absolute where they name a
// directory), the reading order of the generations to try.
#pragma once

#include <string>
#include <vector>

#include "velk_export.h"

namespace velk_export_detail {

struct planned_channel {
    std::string text;      // as requested, handed to the reader
    std::string group;     // the group's name: the nickname, else NAME or NAME:SUB
    std::string nickname;  // the text after the first ';'
};

struct export_plan {
    std::vector<planned_channel> channels;
    std::vector<std::string> files;  // by files or a list file; empty for a request
    bool by_request = false;         // experiment with a window or runs
};

// Fills `plan`; false with the reason in *why for a request that is wrong in
// itself (VELK_EXPORT_BAD_REQUEST), or whose list file cannot be read.
bool make_plan(const velk_export_request& q, export_plan* plan, std::string* why, int* status);

// The group name of a channel text.
planned_channel plan_channel(const std::string& text);

}  // namespace velk_export_detail
