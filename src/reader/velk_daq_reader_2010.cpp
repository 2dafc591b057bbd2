// The reader of the 2010 generation, compiled once here.
#include "velk_daq_reader_2010.h"

#include "reader_template_impl.h"

template class velk_daq_reader_t<velk_gen_2010>;
VELK_READER_MODERN_MEMBERS(velk_gen_2010)
