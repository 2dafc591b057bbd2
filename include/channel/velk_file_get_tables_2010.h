// The file table set of the _2010 generation.
#pragma once

#include "velk_file_get_tables_t.h"

using velk_file_get_tables_2010 = velk_file_get_tables_t<velk_gen_2010>;
