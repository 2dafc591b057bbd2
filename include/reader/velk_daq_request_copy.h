// Copies of the caller's request records.
#pragma once

#include "velk_daq_records.h"

// Copies every field of *src into *dst, the texts as texts. false on
// success; true, with *dst unchanged, when a pointer is null or the
// experiment or stream name has no NUL within its field.
bool velk_copy_daq_request(const velk_daq_request* src, velk_daq_request* dst);
bool velk_copy_daq_request_2024(const velk_daq_request_2024* src, velk_daq_request_2024* dst);
