// What velk_daq_ls does, as a library call the tests use: the channels of
// DAQ files of any generation, one record a line.
#pragma once

#include <ostream>

extern const char* const velk_ls_help;

// Runs velk_daq_ls with its arguments (argv[0] is skipped; --help and
// --version are answered by the tool before). Records on `out`, messages on
// `err`. 0 when every file was listed; 1 when a file could not be read (the
// others are still listed); 2 for a usage error.
int velk_ls_run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
