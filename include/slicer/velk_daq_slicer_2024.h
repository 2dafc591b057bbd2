// The slicer of the _2024 generation, its prefetch task record and the
// prefetch worker's thread entry point.
#pragma once

#include "velk_daq_slicer_t.h"

using velk_daq_slicer_2024 = velk_daq_slicer_t<velk_gen_2024>;
using get_tables_task_2024 = get_tables_task_t<velk_gen_2024>;

// The prefetch worker; prm points to the slicer's get_tables_task_2024.
// Returns null, or (void*)1 after a failed load.
void* get_table_thread_2024(void* prm);
