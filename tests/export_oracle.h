// The reader's own delivery of an export's request, its blocks read with
// the platform's typed accessors (data_access.h), and the check that an
// export read back with HDF5's C API holds exactly that: every event of the
// walk in /events, every delivered block as its channel's next row.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "event_util.h"
#include "export_h5_read.h"
#include "velk_daq_reader.h"
#include "velk_daq_reader_2010.h"
#include "velk_daq_reader_2024.h"
#include "velk_export.h"

namespace export_test {

// Chosen from the block's data kind by expected_row. It decides how expect_export_holds reads the
// dataset back: plain numbers, or the members that fields_of names.
enum class row_kind { numbers, slow, name_value, env_dict };

// The members of a compound row kind, in the order a row lists them.
inline std::vector<std::string> fields_of(row_kind k) {
    // The order must match the order in which expected_row appends values, since the two are
    // compared as flat lists. The names of name-value rows are left out here because they are text
    // and are compared apart. Plain numbers give an empty list.
    switch (k) {
    case row_kind::slow: return {"time", "status", "value"};
    case row_kind::name_value: return {"value"};
    case row_kind::env_dict: return {"key", "index"};
    default: return {};
    }
}

// One row, flattened. A compound row puts its members one after another, so two slow readings give
// six values: time, status, value, time, status, value.
struct delivered_row {
    row_kind kind = row_kind::numbers;
    std::vector<double> values;
    std::vector<std::string> names;  // name-value entries
};

// The vectors are indexed by the channel's place in the request, not by its place in the reader's
// output. Entries of rows, numbers and times mean something only where listed is 1; elsewhere they
// keep their defaults.
struct oracle_event {
    std::vector<int> listed;  // per channel: -1 absent, 0 its last value again, 1 brought by the event
    std::vector<delivered_row> rows;
    std::vector<uint64_t> numbers;
    std::vector<int64_t> times;
    uint64_t number = 0;
    int64_t time_us = 0;
};

// The cast comes before the multiplication, which would not fit in 32 bits: 1704067200 s and
// 100000 us make 1704067200100000.
inline int64_t us_of(const time_stamp& t) { return int64_t(t.timeup) * 1000000 + t.timelow; }

// Overloads of the platform's accessors by header type.
inline bool spect_params(const velk_serv_block_subhead* h, int m, int* n) {
    // The platform's status becomes a bool, so true means failure, here and in spect_value.
    // Callers use that to find out whether member m exists.
    return get_spect_params_for_data_type_2009(h, nullptr, nullptr, nullptr, n, m);
}
inline bool spect_params(const velk_serv_block_subhead_2010* h, int m, int* n) {
    return get_spect_params_for_data_type_2010(h, nullptr, nullptr, nullptr, n, nullptr, nullptr, nullptr, m);
}
inline bool spect_value(const velk_serv_block_subhead* h, int m, int64_t i, double* v) {
    return get_spect_value_2009(h, m, i, v);
}
inline bool spect_value(const velk_serv_block_subhead_2010* h, int m, int64_t i, double* v) {
    return get_spect_value_2010(h, m, i, v);
}
inline const void* first_sample(const velk_serv_block_subhead* h) { return get_pointer_to_data_2009(h, 0); }
inline const void* first_sample(const velk_serv_block_subhead_2010* h) { return get_pointer_to_data_2010(h, 0); }

// Takes one to four bytes, most significant first: 01 02 03 gives 66051. A double holds any 32-bit
// value exactly, so comparing with the exported number needs no tolerance.
inline double big_endian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// H appears in no parameter, so callers have to name it, as in pixels<H>. Pixels go row by row: in
// an image 4 wide with 3 bytes per pixel, x = 2, y = 1 starts at byte (1 * 4 + 2) * 3 = 18.
template <class H>
void pixels(delivered_row* r, const unsigned char* data, int w, int hgt, int bpp) {
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) r->values.push_back(big_endian(data + (size_t(y) * w + x) * bpp, bpp));
}

// Samples member after member (a generic spectrum's group `sub` alone when
// the block still holds every group).
template <class H>
void samples(delivered_row* r, const H* h, int sub, int kind) {
    int first = 0, n = 0;
    // A readable member 1 shows that the block holds more than one group. With sub = 1 and two
    // groups, reading starts at group 1; with a single group the call fails, first stays 0 and
    // that lone group is read.
    if (kind == VELK_KIND_GENERIC && sub > 0 && !spect_params(h, 1, &n)) first = sub;
    for (int m = first;; ++m) {
        // The loop has no count of members to go by; the first index that the accessor refuses
        // ends it.
        if (spect_params(h, m, &n)) break;
        for (int i = 0; i < n; ++i) {
            double v = 0;
            // A failed read is reported, but its 0 is still appended, so later samples keep their
            // positions in the comparison.
            EXPECT_FALSE(spect_value(h, m, i, &v));
            r->values.push_back(v);
        }
        // A group chosen by sub is read alone, so the loop must not run on into the next one.
        if (first > 0) break;
    }
}

// The row the export should hold for one delivered block.
template <class H>
delivered_row expected_row(const H* h, int sub) {
    delivered_row r;
    const velk_data_type_info* t = velk_data_type(h->dtype);
    const auto* data = reinterpret_cast<const unsigned char*>(h + 1);
    // ldata counts the header too, so the payload is what remains after it.
    const size_t len = h->ldata - sizeof *h;
    switch (t->kind) {
    case VELK_KIND_IMAGE: {
        int w = 0, hgt = 0, bpp = 0;
        uint64_t ev = 0;
        const unsigned char* px = nullptr;
        EXPECT_EQ(get_image_params(h, &w, &hgt, &bpp, &ev, &px), 0);
        // The loop bounds are the low 16 bits of each size; bits above them do not count as
        // pixels.
        pixels<H>(&r, px, w & 0xffff, hgt & 0xffff, bpp);
        break;
    }
    case VELK_KIND_IMAGE_EXT: {
        velk_image_ext_frame_head fh{};
        uint32_t ev = 0;
        const unsigned char* px = nullptr;
        EXPECT_EQ(get_image_ext_params(h, &fh, &ev, &px), 0);
        // The area of interest gives the size when both its sides are positive; otherwise the full
        // frame does.
        const bool aoi = fh.aoi_width > 0 && fh.aoi_height > 0;
        pixels<H>(&r, px, aoi ? fh.aoi_width : fh.width, aoi ? fh.aoi_height : fh.height, fh.bpp);
        break;
    }
    case VELK_KIND_SLOW:
    case VELK_KIND_ENV:
        r.kind = row_kind::slow;
        for (int j = 0; j < get_number_of_upd_channels(h); ++j) {
            const char* name = nullptr;
            int status = 0;
            time_stamp when{};
            float value = 0;
            EXPECT_EQ(get_update_params(h, j, &name, &status, &when, &value), 0);
            // Times survive the conversion to double: even the largest 32-bit second count gives
            // about 4.3e15 us, below 2^53, which is about 9.0e15. Widening the float value is
            // exact as well.
            r.values.insert(r.values.end(), {double(us_of(when)), double(status), double(value)});
        }
        break;
    case VELK_KIND_NAME_VALUE: {
        r.kind = row_kind::name_value;
        int n = 0;
        // A block without entries leaves the row empty, and the pointer to its first sample is
        // then not asked for.
        if (!spect_params(h, 0, &n) && n > 0) {
            const auto* e = static_cast<const velk_name_value_channel*>(first_sample(h));
            for (int i = 0; i < n; ++i) {
                // strnlen stops at the end of the field, so a name that fills it without a closing
                // zero is read no further.
                r.names.emplace_back(e[i].name, strnlen(e[i].name, sizeof e[i].name));
                r.values.push_back(e[i].value);
            }
        }
        break;
    }
    case VELK_KIND_ENV_DICT:
        r.kind = row_kind::env_dict;
        // The condition asks for room for a whole entry, so an incomplete one at the end is left
        // out. Copying with memcpy makes no demand on the alignment of the payload.
        for (size_t off = 0; off + sizeof(velk_env_dictionary_entry) <= len; off += sizeof(velk_env_dictionary_entry)) {
            velk_env_dictionary_entry e;
            std::memcpy(&e, data + off, sizeof e);
            r.values.insert(r.values.end(), {double(e.key), double(e.index)});
        }
        break;
    default: samples(&r, h, sub, t->kind);
    }
    return r;
}

// Sets the reader up from the same request that the export got, either by experiment or by a list
// of files, and returns the first status that is not 0. The caller still has to start the reader.
template <class G>
int oracle_setup(velk_daq_reader_t<G>& r, const velk_export_request& q) {
    using time_id = typename G::time_id;
    auto id_of = [](int64_t us) {
        time_id id{};
        id.time = {uint32_t(us / 1000000), uint32_t(us % 1000000)};
        return id;
    };
    std::vector<daq_channel_entry> chans;
    for (const std::string& c : q.channels) chans.push_back({c, {}});
    std::vector<daq_channel_entry*> list;
    // Pointers are taken only after chans has its final size; growing it later could move the
    // entries and leave the pointers dangling.
    for (daq_channel_entry& c : chans) list.push_back(&c);
    if (!q.experiment.empty()) {
        typename G::request rq{};
        rq.start_time = id_of(q.start_us);
        // A stop of 0 means no stop was asked for and is passed on as a zeroed id.
        rq.stop_time = q.stop_us > 0 ? id_of(q.stop_us) : time_id{};
        rq.run_first = q.run_first, rq.run_last = q.run_last;
        snprintf(rq.exp_name, sizeof rq.exp_name, "%s", q.experiment.c_str());
        // The stream is fixed and q.stream is not consulted, so this delivery suits requests that
        // read "main".
        snprintf(rq.stream_name, sizeof rq.stream_name, "main");
        rq.cdir = q.catalogue_dir, rq.ddir = q.data_dir;
        rq.period = *r.get_period();
        // Being if constexpr in a template, the branch not taken is not instantiated, so the
        // legacy reader need not offer get_time_diff.
        if constexpr (!G::is_legacy) rq.time_diff = *r.get_time_diff();
        else rq.time_diff = {0, 95000};
        rq.synch_mode = q.synch;
        return r.init(&rq, &list);
    }
    for (daq_channel_entry* c : list)
        if (const int st = r.add_channel(c)) return st;
    r.set_synch_mode(q.synch);
    // A bound of 0 is unset: the reader is not told of it and that end of the window stays as the
    // reader has it.
    if (q.start_us > 0) {
        const time_id s = id_of(q.start_us);
        r.set_start_point(&s);
    }
    if (q.stop_us > 0) {
        const time_id s = id_of(q.stop_us);
        r.set_stop_point(&s);
    }
    for (const std::string& f : q.files)
        if (const int st = r.add_file(f.c_str(), true)) return st;
    return 0;
}

// Every event of the reader's walk of the request, with what each channel
// brought.
template <class G>
std::vector<oracle_event> reader_delivery(const velk_export_request& q) {
    using entry_t = typename G::channel_entry;
    using header_t = typename G::chan_header;
    velk_daq_reader_t<G> r;
    std::vector<oracle_event> events;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(oracle_setup(r, q), 0) << r.get_last_error();
    EXPECT_EQ(r.start(), 0) << r.get_last_error();
    std::vector<entry_t*> out;
    const size_t n = q.channels.size();
    // Running out of the window is the normal end. Not ready means waiting a millisecond and
    // asking again, with no limit on the number of tries.
    for (int st; (st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT)) != VELK_DAQ_READER_OUT_OF_WINDOW;) {
        if (st == VELK_DAQ_READER_NOT_READY) {
            usleep(1000);
            continue;
        }
        EXPECT_EQ(st, 0);
        // Leaves the walk on an unexpected status, which might otherwise repeat forever, and on an
        // empty delivery, for which out.front() below would be undefined.
        if (st != 0 || out.empty()) break;
        oracle_event ev;
        // Channels start as absent and the loop below marks those delivered. With three channels
        // asked for and indices {0, 2}, channel 1 stays at -1.
        ev.listed.assign(n, -1), ev.rows.resize(n), ev.numbers.resize(n), ev.times.resize(n);
        const entry_t* ref = nullptr;
        const std::vector<int32_t>& index = *r.get_request_indices();
        for (size_t k = 0; k < out.size(); ++k) {
            const entry_t* e = out[k];
            const int ch = index[k];
            const auto* h = reinterpret_cast<const header_t*>(e->sbchdata[0].chhd);
            ev.listed[size_t(ch)] = r.is_updated(ch) ? 1 : 0;
            // An entry that the event did not bring is marked 0 and gets no row here, since the
            // export should point back to the earlier one.
            if (!r.is_updated(ch)) continue;
            int sub = -1;
            r.get_channel_name(ch, &sub);
            ev.rows[size_t(ch)] = expected_row(h, sub);
            ev.numbers[size_t(ch)] = uint64_t(e->event_id.event_number);
            ev.times[size_t(ch)] = us_of(e->event_id.time);
            // The event is numbered after its first channel that is not a slow one.
            if (ref == nullptr && velk_data_type(h->dtype)->kind != VELK_KIND_SLOW) ref = e;
        }
        // With nothing but slow channels brought, no reference was found, and the first entry
        // delivered gives the number and time.
        if (ref == nullptr) ref = out.front();
        ev.number = uint64_t(ref->event_id.event_number);
        ev.time_us = us_of(ref->event_id.time);
        events.push_back(std::move(ev));
    }
    r.clean_up();
    return events;
}

// The export at `path` against the reader's delivery: /events row for row,
// each channel's rows, their event numbers and times, value for value.
inline void expect_export_holds(const std::string& path, const std::vector<oracle_event>& want,
                                const std::vector<std::string>& groups) {
    h5_in f(path);
    ASSERT_TRUE(f.ok()) << path;
    const std::vector<int64_t> numbers = read_column(f.id(), "events", "event_number");
    const std::vector<int64_t> times = read_column(f.id(), "events", "time");
    // Fatal, because the loop below indexes both lists by the same k.
    ASSERT_EQ(numbers.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(uint64_t(numbers[k]), want[k].number) << "event " << k;
        EXPECT_EQ(times[k], want[k].time_us) << "event " << k;
    }
    for (size_t c = 0; c < groups.size(); ++c) {
        const std::string& g = groups[c];
        // The channel's column in /events holds, for each event, the number of its row in the
        // group's datasets, or -1.
        const std::vector<int64_t> col = read_column(f.id(), "events", g);
        row_kind kind = row_kind::numbers;
        // The first row brought settles how the dataset is read. A channel that brought none is
        // read as plain numbers and must turn out to have no rows.
        for (const oracle_event& ev : want)
            if (ev.listed[c] == 1) {
                kind = ev.rows[c].kind;
                break;
            }
        const auto rows = read_rows(f.id(), g + "/data", fields_of(kind));
        const auto names = kind == row_kind::name_value ? read_names(f.id(), g + "/data")
                                                        : std::vector<std::vector<std::string>>{};
        const auto row_numbers = read_rows(f.id(), g + "/event_number");
        const auto row_times = read_rows(f.id(), g + "/time");
        // The row that the next delivery should occupy. Deliveries listed as 1, 0, 1, -1 must give
        // the column 0, 0, 1, -1 and leave next at 2.
        int64_t next = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            const oracle_event& ev = want[k];
            SCOPED_TRACE(g + ", event " + std::to_string(ev.number));
            if (ev.listed[c] < 0) {
                EXPECT_EQ(col[k], -1);
                continue;
            }
            if (ev.listed[c] == 0) {  // a slow channel's last value
                // Before the channel's first row, next is 0 and the column must hold -1, the same
                // as for an absent channel.
                EXPECT_EQ(col[k], next - 1);
                continue;
            }
            // These two checks are fatal because the lines after them index the rows by next.
            ASSERT_EQ(col[k], next);
            ASSERT_LT(size_t(next), rows.size());
            EXPECT_EQ(rows[size_t(next)], ev.rows[c].values);
            if (kind == row_kind::name_value) {
                EXPECT_EQ(names[size_t(next)], ev.rows[c].names);
            }
            EXPECT_EQ(uint64_t(row_numbers[size_t(next)][0]), ev.numbers[c]);
            EXPECT_EQ(int64_t(row_times[size_t(next)][0]), ev.times[c]);
            ++next;
        }
        EXPECT_EQ(rows.size(), size_t(next)) << g << ": rows beyond the walk";
    }
}

}  // namespace export_test
