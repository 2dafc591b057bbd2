// The attributes of an export: the request at the root, the channel
// description on each channel's group, units on every time dataset.
#pragma once

#include <hdf5.h>

#include "export_facts.h"
#include "velk_export.h"

namespace velk_export_detail {

// "microseconds since 1970-01-01T00:00:00Z"
extern const char* const time_units;

void write_channel_attributes(hid_t group, const channel_facts& f, bool variable);
void write_root_attributes(hid_t file, const velk_export_request& q, const root_facts& r);

// An ISO 8601 UTC text of a time in µs since the epoch ("...T00:00:00.000000Z").
std::string iso_utc(int64_t us);

}  // namespace velk_export_detail
