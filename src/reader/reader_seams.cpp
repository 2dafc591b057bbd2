// The reader's clock and archive lookup, replaceable by tests.
#include "reader_seams.h"

#include "run_catalogue.h"

namespace velk_reader_seam {
namespace {

// A null override selects the real source. now() and archive_dir() test it on each call, so a
// replacement or a reset to null takes effect at the next call, even for a reader that already
// exists.
clock_fn clock_override = nullptr;
archive_fn archive_override = nullptr;

}  // namespace

time_t now() { return clock_override != nullptr ? clock_override() : time(nullptr); }

void set_clock(clock_fn f) { clock_override = f; }

bool archive_dir(const char* exp, const char* file, char* pathout, int* pathout_len) {
    const archive_fn f = archive_override != nullptr ? archive_override : &get_pnfs_dir;
    return f(exp, file, pathout, pathout_len, nullptr);
}

void set_archive_lookup(archive_fn f) { archive_override = f; }

}  // namespace velk_reader_seam
