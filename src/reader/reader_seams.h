// Seams through which tests replace what the reader takes from the world:
// the wall clock of the close-time rule and the archive-directory lookup of
// add_file. Production code never sets them. Not thread-safe: set them
// before any reader runs, and put them back (null) afterwards.
#pragma once

#include <ctime>

namespace velk_reader_seam {

using clock_fn = time_t (*)();
using archive_fn = bool (*)(const char* exp, const char* file, char* pathout, int* pathout_len, void* extra);

// The current time in whole seconds, as the close-time rule sees it.
time_t now();
// Null restores the system clock.
void set_clock(clock_fn f);

// The archive directory of a bare file name: false with the directory in
// pathout, true when there is none (the catalogue's get_pnfs_dir).
bool archive_dir(const char* exp, const char* file, char* pathout, int* pathout_len);
// Null restores the catalogue's lookup.
void set_archive_lookup(archive_fn f);

}  // namespace velk_reader_seam
