// The channel reader of the legacy generation.
#pragma once

#include "velk_daq_read_chan_t.h"

using velk_daq_read_chan = velk_daq_read_chan_t<velk_gen_legacy>;

// Worker entry point of the legacy reader; the argument is the reader.
void* unzip_thread(void* arg);
