// Compiled with the channel room's include path only, by a test that expects
// the compiler to refuse it: the reader stands above the channel layer.
#include "velk_daq_reader_t.h"
