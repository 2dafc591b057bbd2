// GetFileList's query, with the catalogue directory as an argument so that
// tests can point it at a catalogue of their own.
#pragma once

#include <cstdint>

namespace velk_facade {

// The deployment's catalogue directory that GetFileList asks.
constexpr const char* catalogue_dir = "/daq/velk/adm";

// Prints the arguments, asks the catalogue in `cdir` for the files of
// experiment `exps` between tstart and tend (legacy and 2010 files) and
// prints its result; every record and text of the answer is released.
// Answers the catalogue's result, or -1 without a query for a null `exps`.
int trace_file_query(const char* dir, const char* exps, int64_t tstart, int64_t tend, const char* cdir);

}  // namespace velk_facade
