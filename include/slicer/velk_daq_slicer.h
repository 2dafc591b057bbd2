// The slicer of the legacy generation and its prefetch task record. The
// legacy prefetch worker is internal to the library.
#pragma once

#include "velk_daq_slicer_t.h"

using velk_daq_slicer = velk_daq_slicer_t<velk_gen_legacy>;
using get_tables_task = get_tables_task_t<velk_gen_legacy>;
