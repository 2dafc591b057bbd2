#include "file_handle.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "event_util.h"
#include "status_error.h"
#include "velk_daq_read_chan.h"
#include "velk_daq_read_chan_2010.h"
#include "velk_daq_read_chan_2024.h"
#include "velk_daq_reader_records.h"

namespace velk_py {

namespace {

// A name that fills its field has no terminating zero, so the search stops at the field's end.
template <size_t N>
std::string text_of(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The type a dictionary entry's mask names (its lowest type bit). The mask
// folds the newer slow codes (33 to 37) onto bits 1 to 5; ENV is 3 in every
// generation.
template <class G>
int type_from_mask(uint32_t mask) {
    // Also keeps zero away from __builtin_ctz, whose result is undefined for it.
    if (mask == 0) return 0;
    const int bit = __builtin_ctz(mask);
    // In the newer generations mask 0x4 has lowest bit 2 and gives type 34, while 0x8 stays 3. In
    // a legacy file 0x4 stays 2.
    if (!G::is_legacy && (bit == 1 || bit == 2 || bit == 4 || bit == 5)) return bit + 32;
    return bit;
}

// Waits for the channel reader's master signal of one start.
void wait_master(pthread_mutex_t* m, pthread_cond_t* c, int* n) {
    // The flag is tested under the mutex, so a signal given before the wait began is not missed,
    // and the loop covers spurious wakeups. Setting the flag back to zero uses the signal up.
    pthread_mutex_lock(m);
    while (*n == 0) pthread_cond_wait(c, m);
    *n = 0;
    pthread_mutex_unlock(m);
}

// Meant for a start that failed: a code without a case, 0 included, becomes an internal error.
int reader_status_of_start(int rc) {
    switch (rc) {
    case VELK_DAQ_READ_CHAN_NOT_FOUND: return VELK_DAQ_READER_NOT_FOUND;
    case VELK_DAQ_READ_CHAN_NOT_INIT: return VELK_DAQ_READER_NOT_INIT;
    default: return VELK_DAQ_READER_INTERN_ERROR;
    }
}

}  // namespace

template <class G>
int file_handle<G>::load(const std::string& path) {
    std::lock_guard<std::mutex> l(mx_);
    const int rc = set_.get_all_tables(path, 1);
    loaded_ = rc == 0;
    return rc;
}

template <class G>
void file_handle<G>::close() {
    std::lock_guard<std::mutex> l(mx_);
    // The flag makes a second close do nothing.
    if (loaded_) set_.clean_up();
    loaded_ = false;
}

template <class G>
bool file_handle<G>::is_open() {
    std::lock_guard<std::mutex> l(mx_);
    return loaded_;
}

// Call it with mx_ held; otherwise a close on another thread could release the tables between this
// check and their use.
template <class G>
void file_handle<G>::require_open() const {
    if (!loaded_) raise_status(VELK_DAQ_READER_NOT_INIT, "the file is closed");
}

template <class G>
channel_info file_handle<G>::info_of(const typename G::cdt_entry& e) const {
    channel_info c;
    c.name = text_of(e.chan_name);
    c.key = e.key;
    c.event_mask = e.ev_mask;
    c.type_mask = e.dtype_mask;
    c.count = e.count;
    c.type = type_from_mask<G>(e.dtype_mask);
    // The description may replace the type taken from the mask, so the member count is looked up
    // only afterwards.
    describe(&c);
    const velk_data_type_info* t = velk_data_type(uint32_t(c.type));
    c.members = t != nullptr ? t->channels : 1;
    return c;
}

// Adds what the file's XML description says of the channel, if anything.
template <class G>
void file_handle<G>::describe(channel_info* c) const {
    // The getter is not const, hence the cast; the list is only read here.
    auto* list = const_cast<velk_file_get_tables_t<G>&>(set_).get_descr_list();
    for (const chan_descr_2010* d : *list) {
        // Either name may match, and the first matching description wins, as the loop returns
        // after it.
        if (text_of(d->prop_name) != c->name && text_of(d->daq_name) != c->name) continue;
        c->described = true;
        // A description without a type leaves the one from the mask in place.
        if (d->dtype != 0) c->type = int(d->dtype & 0xffff);
        c->description = text_of(d->prop_desc);
        c->units = text_of(d->units);
        c->server = text_of(d->sb_name);
        c->subsystem = text_of(d->subsystem);
        c->max_size = d->max_size;
        for (const bit_descr* b : d->bits) c->bits.push_back({b->bit, text_of(b->bit_name), text_of(b->bit_desc)});
        for (const dim_descr* m : d->dims)
            c->dims.push_back({m->dim, text_of(m->dim_name), text_of(m->dim_desc), text_of(m->units)});
        return;
    }
}

template <class G>
std::vector<channel_info> file_handle<G>::channels() {
    std::lock_guard<std::mutex> l(mx_);
    require_open();
    const auto* cdt = set_.get_cdt_table();
    std::vector<channel_info> out;
    const int n = velk_dictionary_size(cdt);
    for (int i = 0; i < n; ++i) out.push_back(info_of(cdt->channel_entry[i]));
    return out;
}

// The event index table walked entry by entry (one per event type, each
// `length` bytes long), sorted by event number and then event type.
template <class G>
event_list file_handle<G>::events() {
    std::lock_guard<std::mutex> l(mx_);
    require_open();
    const auto* eit = set_.get_eit_table();
    using entry_t = std::remove_reference_t<decltype(eit->event_index_entry[0])>;
    using info_t = std::remove_reference_t<decltype(eit->event_index_entry[0].event_info[0])>;
    constexpr uint64_t head = offsetof(entry_t, event_info);
    struct row {
        uint64_t number;
        int64_t time;
        int32_t type;
    };
    std::vector<row> rows;
    // Entries differ in length, so the walk steps by bytes; indexing event_index_entry would go
    // wrong after the first one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&eit->event_index_entry[0]);
    for (uint64_t k = 0; k < uint64_t(eit->nevent_types); ++k) {
        const entry_t* e = reinterpret_cast<const entry_t*>(p);
        const uint64_t len = e->head.length;
        // A shorter length would wrap the subtraction below, and a length of zero would never move
        // p forward.
        if (len < head) break;  // the table reader accepted it; do not loop on it
        const uint64_t n = (len - head) / sizeof(info_t);
        for (uint64_t i = 0; i < n; ++i)
            rows.push_back({uint64_t(e->event_info[i].event_number), to_us(e->event_info[i].time),
                            int32_t(e->head.event_type)});
        p += len;
    }
    std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) {
        return a.number != b.number ? a.number < b.number : a.type < b.type;
    });
    std::vector<uint64_t> numbers;
    std::vector<int64_t> times;
    std::vector<int32_t> types;
    for (const row& r : rows) {
        numbers.push_back(r.number);
        times.push_back(r.time);
        types.push_back(r.type);
    }
    return event_list{vector_array("u8", numbers), vector_array("M8[us]", times), vector_array("i4", types)};
}

// FIRST, then NEXT from each entry by its event number: every decoded entry
// once, in event order. Entries without channel data carry nothing to hand
// on and are left out.
// FIRST, then NEXT from each entry by its event number: every decoded entry
// once, in event order. Entries without channel data carry nothing to hand
// on and are left out (they count for no position either).
template <class G>
void file_handle<G>::walk(reader& r, int sub, const entry_range& range, channel_collector* out) {
    typename G::channel_entry* e = nullptr;
    int st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST);
    bool any = false;
    uint64_t last = 0;
    int64_t position = 0;
    while (st == VELK_DAQ_READ_CHAN_OK && position < range.stop) {
        const uint64_t number = e->event_id.event_number;
        if (any && number <= last) break;  // no progress: never loop
        any = true;
        last = number;
        const auto* h = reinterpret_cast<const typename G::chan_header*>(uintptr_t(e->sbchdata[0].chhd));
        const auto* data = reinterpret_cast<const unsigned char*>(uintptr_t(e->sbchdata[0].data));
        if (h != nullptr && data != nullptr && h->ldata >= G::chan_header_size) {
            const int64_t t = to_us(e->event_id.time);
            if (position >= range.first && t >= range.start_us && t <= range.stop_us)
                out->add(number, t, describe_block(h->dtype, data, h->ldata - G::chan_header_size, sub));
            ++position;
        }
        typename G::time_id id = e->event_id;
        st = r.get_chan_data(&id, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT);
    }
    if (st != VELK_DAQ_READ_CHAN_OK && st != VELK_DAQ_READ_CHAN_NO_DATA && st != VELK_DAQ_READ_CHAN_OUT_OF_WINDOW)
        raise_status(st, "reading channel " + std::string(r.get_chan_name()));
}

// A member of a device block must exist; generic spectra say how many
// groups they have only in their blocks (describe_block checks those).
template <class G>
void file_handle<G>::check_member(const typename G::cdt_entry& e, const std::string& name, int sub) const {
    const channel_info c = info_of(e);
    if (c.type == VELK_BLOCK_GENERIC_SPECT) return;
    if (c.members <= 1) raise_status(VELK_DAQ_READER_INV_PARAM, name + " has no members; " + std::to_string(sub) + " asked");
    if (sub >= c.members) raise_status(VELK_DAQ_READER_INV_PARAM, members_text(name, c.members, sub));
}

template <class G>
channel_values file_handle<G>::read_channel(const std::string& name, int sub, const entry_range& range) {
    std::lock_guard<std::mutex> l(mx_);
    require_open();
    typename G::cdt_entry* entry = nullptr;
    if (name.empty() || velk_find_channel(set_.get_cdt_table(), name.c_str(), &entry) < 0)
        raise_status(VELK_DAQ_READER_NOT_FOUND, "channel '" + name + "' is not in " + set_.get_file_name());
    if (sub >= 0) check_member(*entry, name, sub);
    reader r(&set_, name.c_str(), sub);
    struct cleaner {
        reader& r;
        ~cleaner() { r.clean(); }
    } clean_at_end{r};
    pthread_mutex_t* m = nullptr;
    pthread_cond_t* c = nullptr;
    int* n = nullptr;
    const int rc = r.start(&m, &c, &n);
    wait_master(m, c, n);
    if (rc != 0) raise_status(reader_status_of_start(rc), "starting the channel reader of '" + name + "'");
    channel_collector out;
    out.reserve(size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(entry->count), range.stop - range.first))));
    walk(r, sub, range, &out);
    return out.finish();
}

// The member templates are defined in this source file, so other sources can link only against the
// generations instantiated here. A new generation needs its own line.
template class file_handle<velk_gen_legacy>;
template class file_handle<velk_gen_2010>;
template class file_handle<velk_gen_2024>;

}  // namespace velk_py
