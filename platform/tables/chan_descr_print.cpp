// Readable print of a list of channel descriptions.
#include <cstring>
#include <string>

#include "message_out.h"
#include "parse_chan_descr.h"

namespace {

// A text field as a string, also when it fills its field without a NUL.
template <size_t N>
std::string txt(const char (&f)[N]) {
    // The search for a NUL stops at N, so a field of 8 characters without one gives a string of 8
    // and the read never leaves the array.
    return std::string(f, strnlen(f, N));
}

void print_dim(const dim_descr& d) {
    // Each txt() temporary lives until the end of the whole statement, so its c_str() stays valid
    // while out() formats the line.
    velk_msg::out(velk_msg::info, "    dim %d %s (%s) units:%s stats:%d\n", d.dim, txt(d.dim_name).c_str(),
                  txt(d.dim_desc).c_str(), txt(d.units).c_str(), d.nstats);
    // The count printed above is the stored nstats; these lines come from the vector itself, in
    // its order.
    for (const stat_descr* s : d.stats)
        velk_msg::out(velk_msg::info, "      stat %d %s (%s) units:%s\n", s->stat, txt(s->stat_name).c_str(),
                      txt(s->stat_desc).c_str(), txt(s->units).c_str());
}

void print_descr(const chan_descr_2010& c) {
    velk_msg::out(velk_msg::info, "CHANNEL %s daq:%s desc:%s units:%s\n", txt(c.prop_name).c_str(),
                  txt(c.daq_name).c_str(), txt(c.prop_desc).c_str(), txt(c.units).c_str());
    velk_msg::out(velk_msg::info, "  stream:%d ev_type:%u count:%d dtype:%u db_key:%d max_size:%d set_point:%d\n",
                  c.stream, c.ev_type, c.count, c.dtype, c.db_key, c.max_size, c.set_point);
    velk_msg::out(velk_msg::info, "  server block:%s subsystem:%s bits:%d dims:%d\n", txt(c.sb_name).c_str(),
                  txt(c.subsystem).c_str(), c.nbits, c.ndims);
    for (const bit_descr* b : c.bits)
        velk_msg::out(velk_msg::info, "    bit %d %s (%s)\n", b->bit, txt(b->bit_name).c_str(),
                      txt(b->bit_desc).c_str());
    // Dimensions follow the bits, each with its own statistics indented below it.
    for (const dim_descr* d : c.dims) print_dim(*d);
}

}  // namespace

// A null list prints nothing and null entries are skipped; the descriptions are only read and stay
// the caller's.
void print_velk_chan_descr(const std::vector<chan_descr_2010*>* list) {
    if (list == nullptr) return;
    for (const chan_descr_2010* c : *list)
        if (c != nullptr) print_descr(*c);
}
