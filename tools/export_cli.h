// velk_daq_export's command line as library calls: the tool's main is a
// thin shell over them, and the tests call them directly.
#pragma once

#include <string>

#include "velk_export.h"

extern const char* const velk_export_help;

// Fills `q` from the arguments (argv[0] is skipped; --help and --version are
// answered by the tool before). 0, or 2 with the reason in *why.
int velk_export_parse(int argc, const char* const* argv, velk_export_request* q, std::string* why);

// The tool: parses, exports with progress on a terminal, and answers the
// exit status (0 written, 1 failed or written with losses, 2 usage).
// SIGINT and SIGTERM stop the export without leaving OUT.
int velk_export_tool(int argc, const char* const* argv);
