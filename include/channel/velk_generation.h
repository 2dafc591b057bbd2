// The generation traits `velk_gen_legacy`, `velk_gen_2010` and
// `velk_gen_2024` (generation_traits.h) with the library's records they name
// (velk_daq_records.h): what a class family templated on a generation needs.
// The table readers' operations for a generation are overloads on its table
// types (event_util.h).
#pragma once

#include "generation_traits.h"
#include "velk_daq_records.h"
