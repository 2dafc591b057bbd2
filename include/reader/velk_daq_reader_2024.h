// The reader of the 2024 generation: the class analysis programs use to read
// that generation's DAQ files (velk_daq_reader_t.h tells the operations and
// the lifetime of everything handed out).
#pragma once

#include "velk_daq_reader_t.h"

using velk_daq_reader_2024 = velk_daq_reader_t<velk_gen_2024>;
