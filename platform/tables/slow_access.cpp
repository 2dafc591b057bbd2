// Slow-data records of update, begin-/end-of-run and environment blocks.
#include <cstddef>
#include <cstring>

#include "block_view.h"
#include "data_access.h"

namespace {

using velk_access::block;

// Record size of a slow block (both update layouts and environment), 0 for
// other kinds. The record size follows the type code, not the header size:
// data blocks have one layout in every generation.
uint64_t record_size(const velk_data_type_info& t) {
    // Environment and update records share this one lookup, so count and update_params need no
    // separate path for environment blocks. A result of 0 marks a block without slow records, and
    // both callers must test for it before they divide.
    if (t.kind == VELK_KIND_ENV) return sizeof(velk_env_data_block);
    if (t.kind != VELK_KIND_SLOW) return 0;
    // Any other code of the slow kind takes the 2010 layout, so a further type with the legacy
    // record has to be named here.
    const bool legacy = t.code == VELK_UPD_BLOCK || t.code == VELK_BOR_BLOCK || t.code == VELK_EOR_BLOCK;
    return legacy ? sizeof(velk_upd_data_block) : sizeof(velk_upd_data_block_2010);
}

template <class Hdr>
int count(const Hdr* h) {
    block b;
    // block_of has to succeed before b.type is read, and the zero test keeps the division below
    // defined.
    if (!velk_access::block_of(h, &b) || record_size(*b.type) == 0) return 0;
    // A partial record at the end is not counted: with records of R bytes, 2R + 3 bytes of data
    // give 2.
    return int(b.len / record_size(*b.type));
}

// Name, status, time and value of one update record of either layout.
template <class Upd>
void update_fields(const unsigned char* p, const char** name, int* status, time_stamp* time, float* value) {
    Upd u;
    // The copy lets p have any alignment.
    std::memcpy(&u, p, sizeof u);
    // A name without a NUL inside its field is not handed out and *name keeps its old value, so
    // callers should preset it. The pointer leads into the record at p, since the copy u ends with
    // this call.
    if (name != nullptr && memchr(u.upd_prop, '\0', sizeof u.upd_prop) != nullptr)
        *name = reinterpret_cast<const char*>(p + offsetof(Upd, upd_prop));
    if (status != nullptr) *status = u.upd_ch_status;
    if (time != nullptr) *time = u.upd_ch_time;
    if (value != nullptr) *value = u.upd_ch_data;
}

void env_fields(const unsigned char* p, int* status, time_stamp* time, float* value) {
    velk_env_data_block e;
    std::memcpy(&e, p, sizeof e);
    if (status != nullptr) *status = e.env_ch_status;
    if (time != nullptr) *time = e.env_ch_time;
    if (value != nullptr) *value = e.env_ch_data;
}

// Returns 0 on success, 1 when the block holds no slow records and 2 when j is out of range.
// Outputs are written only on 0, and null ones are skipped.
template <class Hdr>
int update_params(const Hdr* h, int j, const char** name, int* status, time_stamp* time, float* value) {
    block b;
    if (!velk_access::block_of(h, &b) || record_size(*b.type) == 0) return 1;
    const uint64_t rec = record_size(*b.type);
    // The sign is tested before the cast, which would turn -1 into a huge index. Comparing with
    // the quotient also refuses an index that falls on a partial last record.
    if (j < 0 || uint64_t(j) >= b.len / rec) return 2;
    const unsigned char* p = b.data + uint64_t(j) * rec;
    // The layout is picked by size alone, so the three record sizes must stay distinct.
    // Environment records leave *name untouched.
    if (rec == sizeof(velk_env_data_block))
        env_fields(p, status, time, value);
    else if (rec == sizeof(velk_upd_data_block))
        update_fields<velk_upd_data_block>(p, name, status, time, value);
    else
        update_fields<velk_upd_data_block_2010>(p, name, status, time, value);
    return 0;
}

}  // namespace

int get_number_of_upd_channels(const velk_serv_block_subhead* h) { return count(h); }
int get_number_of_upd_channels(const velk_serv_block_subhead_2010* h) { return count(h); }

int get_update_params(const velk_serv_block_subhead* h, int j, const char** name, int* status, time_stamp* time,
                      float* value) {
    return update_params(h, j, name, status, time, value);
}
int get_update_params(const velk_serv_block_subhead_2010* h, int j, const char** name, int* status,
                      time_stamp* time, float* value) {
    return update_params(h, j, name, status, time, value);
}
