// The file table set of the _2024 generation.
#pragma once

#include "velk_file_get_tables_t.h"

using velk_file_get_tables_2024 = velk_file_get_tables_t<velk_gen_2024>;
