// Builds one DAQ file in memory: baskets, index tables, reference table and
// trailer, laid out as docs/format.md describes. One builder over per-
// generation traits; every field width comes from the record itself.
#include <algorithm>
#include <cstring>
#include <map>

#include "daq_format.h"
#include "generation_traits.h"
#include "writer_internal.h"

namespace velk_test {

namespace {

// The writer's view of each generation: the generation's traits and the
// generation's name in the writer's own vocabulary.
struct wg_legacy : velk_gen_legacy {
    // A compile-time constant, so the builder can test it in if constexpr as well as pass it to
    // payload_size.
    static constexpr generation gen = generation::legacy;
};
struct wg_2010 : velk_gen_2010 {
    static constexpr generation gen = generation::g2010;
};
struct wg_2024 : velk_gen_2024 {
    static constexpr generation gen = generation::g2024;
};

// Rounds up to a multiple of a, which must not be 0: 13 with 8 gives 20 / 8 * 8 = 16, and 16 stays
// 16.
uint64_t align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// One event header: an event number, an event type and its channel blocks.
struct record {
    uint64_t e;
    // Must lie in 0 to 31: the index table is built by a loop over those 32 types, and the channel
    // table uses the type as a bit number.
    int type;
    std::vector<std::pair<size_t, size_t>> blocks;  // (dictionary column, n-th event of that channel)
};

// Builds the file in two passes. The first encodes the channel blocks, groups them into records
// and gives every part its position in L_; the second fills one buffer at those positions, so a
// part can point to another that comes later in the file. Columns run in the order of chans_, and
// blocks_[c][n], owner_[c][n] and chans_[c].events[n] all speak of the same event. Records and
// channels are appended, so a builder serves for one build and needs a layout without earlier
// entries.
template <class G>
class builder {
public:
    // Keeps references only, so the arguments must outlive the builder.
    builder(const run_spec& run, const std::vector<file_channel>& chans, const std::vector<uint64_t>& events,
            file_layout* L)
        : run_(run), chans_(chans), events_(events), L_(*L) {}

    // The order matters: place needs the block sizes and the records, and the write steps need the
    // positions that place sets.
    bytes build() {
        encode_blocks();
        group_records();
        place();
        // Starts at zero, so alignment gaps, unused pointer entries and fields that are not
        // written read as 0.
        bytes b(L_.size, 0);
        write_baskets(b);
        write_eit(b);
        write_cdt(b);
        write_ecpt(b);
        write_eidt(b);
        write_xcd(b);
        // Has to follow write_eit, which records where the index of each event type starts.
        write_ref(b);
        return b;
    }

private:
    using CH = typename G::chan_header;
    using EH = typename G::event_header;
    using SB = typename G::serv_block_head;

    // Channel header and (possibly compressed) data; ldata = its size.
    bytes encode_block(const file_channel& c, uint64_t e) {
        bytes data = channel_payload(c.spec, G::gen, e, event_time(run_, e), c.env_index);
        uint32_t error = 0;
        // A compressed payload becomes a zip header followed by the compressed stream, and takes
        // the place of the plain data.
        if (c.spec.comp != compression::plain) {
            const bytes z = compress_data(c.spec.comp, data);
            bytes wrapped(sizeof(velk_zip_header) + z.size(), 0);
            using Z = velk_zip_header;
            put_field(wrapped, 0, VELK_W_AT(Z, zip_flags),
                      c.spec.comp == compression::zlib ? VELK_ZIP_FLAG_ZLIB : VELK_ZIP_FLAG_LZO);
            // Read before the swap, while data still holds the uncompressed payload.
            put_field(wrapped, 0, VELK_W_AT(Z, orig_length), data.size());
            put_field(wrapped, 0, VELK_W_AT(Z, zipp_length), z.size());
            std::copy(z.begin(), z.end(), wrapped.begin() + sizeof(Z));
            data.swap(wrapped);
            // The flag in the channel header's error field is what marks the data as compressed.
            error = VELK_CHAN_ZIP_FLAG;
        }
        bytes b(sizeof(CH) + data.size(), 0);
        put_text(b, offsetof(CH, chname), sizeof(CH::chname), c.spec.name);
        put_field(b, 0, VELK_W_AT(CH, dtype), static_cast<uint32_t>(c.spec.type));
        put_field(b, 0, VELK_W_AT(CH, error), error);
        // Counts the channel header as well as the data, but not the padding that stored adds.
        put_field(b, 0, VELK_W_AT(CH, ldata), b.size());
        std::copy(data.begin(), data.end(), b.begin() + sizeof(CH));
        return b;
    }

    // Runs first because the length of a compressed block is known only once it has been
    // compressed.
    void encode_blocks() {
        blocks_.resize(chans_.size());
        for (size_t c = 0; c < chans_.size(); ++c)
            for (uint64_t e : chans_[c].events) blocks_[c].push_back(encode_block(chans_[c], e));
    }

    // One record per (event, event type) in event order, types ascending.
    void group_records() {
        // One cursor per channel, moved only on a match. Each channel's events must therefore
        // appear in events_ in the same order; one that is missing there would stop the cursor for
        // good. With events 1, 2, 3 and a channel that has 1 and 3, the cursor moves at 1, waits
        // at 2 and moves again at 3.
        std::vector<size_t> next(chans_.size(), 0);
        for (uint64_t e : events_) {
            std::map<int, record> by_type;
            for (size_t c = 0; c < chans_.size(); ++c) {
                if (next[c] >= chans_[c].events.size() || chans_[c].events[next[c]] != e) continue;
                // emplace returns the record already there when an earlier channel of this event
                // has the same type, so their blocks gather in one record.
                record& r = by_type.emplace(chans_[c].spec.evtype, record{e, chans_[c].spec.evtype, {}}).first->second;
                r.blocks.emplace_back(c, next[c]++);
            }
            // The map yields types in ascending order. An event without any channel data adds no
            // record.
            for (auto& kv : by_type) records_.push_back(kv.second);
        }
    }

    // Space a block takes in its basket: 50 bytes occupy 52. Positions and record lengths both use
    // this, while ldata and block_len keep the unpadded size.
    uint64_t stored(size_t c, size_t n) const { return align(blocks_[c][n].size(), 4); }

    void place() {
        // Taken over all channels, because the pointer table gives every column the same number of
        // entries.
        for (const file_channel& c : chans_) maxev_ = std::max<uint64_t>(maxev_, c.events.size());
        uint64_t pos = 0;
        // Starts each part on an 8-byte boundary: after position 50, a part of 20 bytes covers 56
        // to 76. The order of the put calls is the order of the parts in the file.
        auto put = [&pos](span& s, uint64_t len) {
            s.pos = align(pos, 8);
            s.len = len;
            pos = s.pos + len;
        };
        // Headers are measured up to their first entry, since sizeof would also count the entry
        // declared in the struct.
        put(L_.evh_basket, offsetof(typename G::evh_basket, evhead_entry) + records_.size() * sizeof(EH));
        put(L_.sbh_basket, offsetof(typename G::sbh_basket, sbhead_entry) + records_.size() * sizeof(SB));
        // Needs both header baskets placed, because it computes the positions of the entries
        // inside them.
        place_records();
        place_channels(put);
        uint64_t eit_len = offsetof(typename G::eit_table, event_index_entry);
        // Types without records get no space, matching the types that write_eit skips.
        for (int t = 0; t < 32; ++t)
            if (count_of_type(t)) eit_len += sizeof(typename G::eit_head) + count_of_type(t) * sizeof(typename G::eit_info);
        put(L_.eit, eit_len);
        put(L_.cdt, offsetof(typename G::cdt_table, channel_entry) + chans_.size() * sizeof(typename G::cdt_entry));
        put(L_.ecpt, offsetof(typename G::ecp_table, chptr) +
                         maxev() * chans_.size() * sizeof(typename G::ecp_entry));
        put(L_.eidt, offsetof(typename G::eidt_table, dictionary_entry) + env_count() * sizeof(velk_env_dictionary_entry));
        // Generated here because its length decides where the later parts go. write_xcd copies the
        // kept string, with the terminator counted in the + 1 below.
        xml_ = description_xml(run_, chans_);
        put(L_.xcd, offsetof(typename G::xcd_table, xml) + xml_.size() + 1);
        put(L_.ref, sizeof(typename G::ref_table));
        put(L_.trailer, sizeof(typename G::trailer));
        L_.size = pos;
        // Checked before build allocates the buffer, since a larger file would have positions this
        // generation cannot store.
        if (L_.size > G::max_pos)
            throw writer_error("file of " + std::to_string(L_.size) + " bytes is too large for " +
                               generation_name(G::gen) + " file positions");
    }

    void place_records() {
        // Event headers and server block heads form two parallel arrays: record r is entry r in
        // both.
        const uint64_t eh0 = L_.evh_basket.pos + offsetof(typename G::evh_basket, evhead_entry);
        const uint64_t sb0 = L_.sbh_basket.pos + offsetof(typename G::sbh_basket, sbhead_entry);
        for (size_t r = 0; r < records_.size(); ++r)
            L_.records.push_back({records_[r].e, records_[r].type, eh0 + r * sizeof(EH), sb0 + r * sizeof(SB)});
        // The reverse of the records' block lists: from a column and its n-th event to the record
        // that holds it, as write_ecpt needs.
        owner_.resize(chans_.size());
        for (size_t c = 0; c < chans_.size(); ++c) owner_[c].resize(chans_[c].events.size());
        for (size_t r = 0; r < records_.size(); ++r)
            for (const auto& cn : records_[r].blocks) owner_[cn.first][cn.second] = r;
    }

    template <class Put>
    void place_channels(Put& put) {
        for (size_t c = 0; c < chans_.size(); ++c) {
            channel_layout cl;
            cl.name = chans_[c].spec.name;
            // Keys count from 1. write_cdt and write_eidt compute the same c + 1, and the three
            // must agree.
            cl.key = static_cast<uint32_t>(c + 1);
            cl.type = chans_[c].spec.type;
            cl.evtype = chans_[c].spec.evtype;
            cl.events = chans_[c].events;
            // The uncompressed payload size, even for a compressed channel.
            cl.data_len = payload_size(chans_[c].spec, G::gen);
            uint64_t len = offsetof(typename G::chn_basket, sbhead_entry);
            for (size_t n = 0; n < blocks_[c].size(); ++n) len += stored(c, n);
            put(cl.basket, len);
            // Valid only after put has set the basket's position.
            uint64_t at = cl.basket.pos + offsetof(typename G::chn_basket, sbhead_entry);
            for (size_t n = 0; n < blocks_[c].size(); ++n) {
                cl.chhd.push_back(at);
                // Just past the channel header, so for a compressed channel this is the zip
                // header.
                cl.data.push_back(at + sizeof(CH));
                cl.block_len.push_back(blocks_[c][n].size());
                at += stored(c, n);
            }
            L_.channels.push_back(cl);
        }
    }

    uint64_t count_of_type(int t) const {
        return static_cast<uint64_t>(std::count_if(records_.begin(), records_.end(),
                                                   [t](const record& r) { return r.type == t; }));
    }
    uint64_t maxev() const { return maxev_; }
    // Counts the channels that write_eidt will write; both treat a negative env_index as not
    // environment data.
    uint64_t env_count() const {
        return static_cast<uint64_t>(std::count_if(chans_.begin(), chans_.end(),
                                                   [](const file_channel& c) { return c.env_index >= 0; }));
    }

    // The length stored is that of the whole span, header included.
    template <class Rec>
    void put_head(bytes& b, const span& s, uint64_t pattern) {
        put_field(b, s.pos, VELK_W_AT(Rec, pattern), pattern);
        put_field(b, s.pos, VELK_W_AT(Rec, length), s.len);
    }

    void write_baskets(bytes& b) {
        put_head<typename G::evh_basket>(b, L_.evh_basket, G::evh_basket_pattern);
        put_head<typename G::sbh_basket>(b, L_.sbh_basket, G::sbh_basket_pattern);
        for (size_t r = 0; r < records_.size(); ++r) write_record(b, r);
        for (size_t c = 0; c < chans_.size(); ++c) {
            const channel_layout& cl = L_.channels[c];
            put_head<typename G::chn_basket>(b, cl.basket, G::chn_basket_pattern);
            // The blocks go to the positions place_channels chose; padding between them stays 0.
            for (size_t n = 0; n < blocks_[c].size(); ++n)
                std::copy(blocks_[c][n].begin(), blocks_[c][n].end(), b.begin() + cl.chhd[n]);
        }
    }

    void write_record(bytes& b, size_t r) {
        const record& rec = records_[r];
        uint64_t blocks = 0;
        // Sums padded sizes: blocks of 50 and 61 bytes count as 52 + 64 = 116.
        for (const auto& cn : rec.blocks) blocks += stored(cn.first, cn.second);
        const time_stamp t = event_time(run_, rec.e);
        const uint64_t eh = L_.records[r].evhd, sb = L_.records[r].sbhd;
        put_field(b, eh, VELK_W_AT(EH, pattern), G::event_header_pattern);
        // A logical length: it adds up the event header, server block head and blocks although
        // they lie in different baskets. ltotal below leaves out the event header.
        put_field(b, eh, VELK_W_AT(EH, event_length), sizeof(EH) + sizeof(SB) + blocks);
        put_field(b, eh, VELK_W_AT(EH, event_number), rec.e);
        put_field(b, eh, VELK_W_AT(EH, event_type), static_cast<uint32_t>(rec.type));
        put_time(b, eh + offsetof(EH, event_time), t);
        put_field(b, eh, VELK_W_AT(EH, num_svr_block), 1);  // tmask and status stay 0
        // The branch is discarded for other generations and not instantiated, so their server
        // block head needs no pattern field.
        if constexpr (G::gen == generation::g2024) put_field(b, sb, VELK_W_AT(SB, pattern), VELK_SBHD_PATTERN_2024);
        put_time(b, sb + offsetof(SB, time), t);
        put_field(b, sb, VELK_W_AT(SB, ltotal), sizeof(SB) + blocks);
        put_field(b, sb, VELK_W_AT(SB, mpulse), rec.e);
        put_text(b, sb + offsetof(SB, server), sizeof(SB::server), "daqsrv" + std::to_string(rec.type));
        put_field(b, sb, VELK_W_AT(SB, nchan), rec.blocks.size());
    }

    void write_eit(bytes& b) {
        using T = typename G::eit_table;
        using H = typename G::eit_head;
        using I = typename G::eit_info;
        // Does not use put_head: this table's head gets the number of event types instead of a
        // length, and that is known only after the loop.
        put_field(b, L_.eit.pos, VELK_W_AT(T, pattern), G::eit_pattern);
        uint64_t at = L_.eit.pos + offsetof(T, event_index_entry), ntypes = 0;
        for (int t = 0; t < 32; ++t) {
            const uint64_t n = count_of_type(t);
            if (n == 0) continue;
            ++ntypes;
            // Kept in the layout for write_ref, which copies it to the reference table.
            L_.eit_entry[t] = at;
            // Both are set by the end of the inner loop, because n is at least 1 here. They mark
            // the first and last by position, which relies on the records being in event order.
            const record_layout *first = nullptr, *last = nullptr;
            // Entries are written first, starting behind the space for the head; the head follows
            // once its first and last event and its length are known.
            uint64_t info = at + sizeof(H);
            for (const record_layout& r : L_.records) {
                if (r.evtype != t) continue;
                if (!first) first = &r;
                last = &r;
                put_time(b, info + offsetof(I, time), event_time(run_, r.event));
                put_field(b, info, VELK_W_AT(I, event_number), r.event);
                put_field(b, info, VELK_W_AT(I, offset), r.evhd);
                info += sizeof(I);
            }
            put_field(b, at, VELK_W_AT(H, event_type), static_cast<uint64_t>(t));
            put_time(b, at + offsetof(H, event_time_first), event_time(run_, first->event));
            put_time(b, at + offsetof(H, event_time_last), event_time(run_, last->event));
            put_field(b, at, VELK_W_AT(H, event_number_first), first->event);
            put_field(b, at, VELK_W_AT(H, event_number_last), last->event);
            // Head plus entries: three events give sizeof(H) + 3 * sizeof(I).
            put_field(b, at, VELK_W_AT(H, length), info - at);
            at = info;
        }
        put_field(b, L_.eit.pos, VELK_W_AT(T, nevent_types), ntypes);
    }

    void write_cdt(bytes& b) {
        using T = typename G::cdt_table;
        using E = typename G::cdt_entry;
        put_head<T>(b, L_.cdt, G::cdt_pattern);
        for (size_t c = 0; c < chans_.size(); ++c) {
            const uint64_t at = L_.cdt.pos + offsetof(T, channel_entry) + c * sizeof(E);
            put_field(b, at, VELK_W_AT(E, key), c + 1);
            put_text(b, at + offsetof(E, chan_name), sizeof(E::chan_name), chans_[c].spec.name);
            // One bit per event type: type 3 sets the value 8.
            put_field(b, at, VELK_W_AT(E, ev_mask), 1u << chans_[c].spec.evtype);
            // Only the low five bits select the bit, so types 3 and 35 share one.
            put_field(b, at, VELK_W_AT(E, dtype_mask), 1u << (chans_[c].spec.type & 31));
            put_field(b, at, VELK_W_AT(E, count), chans_[c].events.size());
        }
    }

    void write_ecpt(bytes& b) {
        using T = typename G::ecp_table;
        using E = typename G::ecp_entry;
        put_head<T>(b, L_.ecpt, G::ecp_pattern);
        put_field(b, L_.ecpt.pos, VELK_W_AT(T, maxev), maxev());
        for (size_t c = 0; c < chans_.size(); ++c)
            for (size_t n = 0; n < chans_[c].events.size(); ++n) {
                // Column after column, each maxev entries long: with maxev 10, event 3 of column 2
                // is entry 23. A channel with fewer events leaves the rest of its column 0.
                const uint64_t at = L_.ecpt.pos + offsetof(T, chptr) + (c * maxev() + n) * sizeof(E);
                // L_.records has the same order as records_, so the index from owner_ fits both.
                const record_layout& r = L_.records[owner_[c][n]];
                put_field(b, at, VELK_W_AT(E, evhd), r.evhd);
                put_field(b, at, VELK_W_AT(E, sbhd), r.sbhd);
                put_field(b, at, VELK_W_AT(E, chhd), L_.channels[c].chhd[n]);
                put_field(b, at, VELK_W_AT(E, data), L_.channels[c].data[n]);
            }
    }

    void write_eidt(bytes& b) {
        using T = typename G::eidt_table;
        using E = velk_env_dictionary_entry;
        put_head<T>(b, L_.eidt, G::eidt_pattern);
        uint64_t at = L_.eidt.pos + offsetof(T, dictionary_entry);
        for (size_t c = 0; c < chans_.size(); ++c) {
            // Skipped channels leave no hole: the position moves on only after an entry is
            // written, so keys may have gaps.
            if (chans_[c].env_index < 0) continue;
            put_field(b, at, VELK_W_AT(E, key), c + 1);
            put_field(b, at, VELK_W_AT(E, index), static_cast<uint32_t>(chans_[c].env_index));
            at += sizeof(E);
        }
    }

    void write_xcd(bytes& b) {
        using T = typename G::xcd_table;
        put_head<T>(b, L_.xcd, G::xcd_pattern);
        std::memcpy(b.data() + L_.xcd.pos + offsetof(T, xml), xml_.c_str(), xml_.size() + 1);
    }

    void write_ref(bytes& b) {
        using R = typename G::ref_table;
        using TR = typename G::trailer;
        const uint64_t at = L_.ref.pos;
        put_head<R>(b, L_.ref, G::ref_pattern);
        put_field(b, at, VELK_W_AT(R, eit_pos_ref), L_.eit.pos);
        // All 32 slots are written, with the slot width taken from the generation's own table.
        for (int t = 0; t < 32; ++t)
            put_be(b, at + offsetof(R, eite_pos_ref) + t * sizeof(R::eite_pos_ref[0]), sizeof(R::eite_pos_ref[0]),
                   L_.eit_entry[t]);
        put_field(b, at, VELK_W_AT(R, cdt_ref), L_.cdt.pos);
        put_field(b, at, VELK_W_AT(R, ecp_ref), L_.ecpt.pos);
        put_field(b, at, VELK_W_AT(R, eidt_ref), L_.eidt.pos);
        put_field(b, at, VELK_W_AT(R, xcd_ref), L_.xcd.pos);
        put_field(b, at, VELK_W_AT(R, evhdb_ref), L_.evh_basket.pos);
        put_field(b, at, VELK_W_AT(R, srvbb_ref), L_.sbh_basket.pos);
        // Points to the first channel's basket. Without channels there is no element 0 to read, so
        // the field is 0.
        put_field(b, at, VELK_W_AT(R, chanb_ref), chans_.empty() ? 0 : L_.channels[0].basket.pos);
        // The legacy trailer gets only ref_pos; the discarded branch lets its struct do without
        // the other two fields.
        if constexpr (G::gen != generation::legacy) {
            put_field(b, L_.trailer.pos, VELK_W_AT(TR, pattern), G::trailer_pattern);
            put_field(b, L_.trailer.pos, VELK_W_AT(TR, ref_length), L_.ref.len);
        }
        // The trailer is the last part placed, so a reader can find it from the end of the file
        // and go from there to the reference table and on to the other tables.
        put_field(b, L_.trailer.pos, VELK_W_AT(TR, ref_pos), L_.ref.pos);
    }

    const run_spec& run_;
    const std::vector<file_channel>& chans_;
    const std::vector<uint64_t>& events_;
    file_layout& L_;
    // Holds every encoded block until it is copied, so memory use is about twice the file's
    // channel data.
    std::vector<std::vector<bytes>> blocks_;   // per column, per event
    std::vector<record> records_;
    std::vector<std::vector<size_t>> owner_;   // record index of each block
    std::string xml_;
    uint64_t maxev_ = 0;  // largest count: the pointer table's entries per column
};

}  // namespace

// Picks the builder for run.gen; a value other than the first two takes the 2024 format. The
// layout receives the positions and should arrive empty, because records and channels are appended
// to it. events must contain every event listed in chans, in the same order.
bytes build_file(const run_spec& run, const std::vector<file_channel>& chans, const std::vector<uint64_t>& events,
                 file_layout* layout) {
    layout->gen = run.gen;
    layout->events = events;
    switch (run.gen) {
    case generation::legacy: return builder<wg_legacy>(run, chans, events, layout).build();
    case generation::g2010: return builder<wg_2010>(run, chans, events, layout).build();
    default: return builder<wg_2024>(run, chans, events, layout).build();
    }
}

}  // namespace velk_test
