// The routing and copying half of get_data: each entry of an aligned event
// finds the result entry it belongs to and is lent to it, and the request
// index of every entry handed out is kept for the callers.
//
// A result entry hands out the slicer's own blocks: they would go with
// their channel reader's clean, which the slicer announces (its release
// hook, on the caller's thread) when it moves that channel to another file
// or drops it. Then the entries that still point into that reader take the
// memory of their blocks out of it and hold it until their channel's next
// delivery, so the pointers the caller has stay valid as promised (a block
// outside the reader's memory is copied into the entry's own buffers
// instead). Nothing is copied: the caller reads the decoded blocks where
// the workers wrote them.
//
// A block finds its result entry by the name it carries: its channel name,
// or the property name at the start of a slow block's data, so a slow block
// goes to the channel its property names, whichever channel's reader
// delivered it. While started the channels cannot change and the slicer
// hands out a channel's blocks at the same place of every event, so each
// place remembers its last block's type and name and the index they led to,
// and looks the name up only when they change. A block that names no
// channel asked for is counted in the account of losses under its file and
// name, and said once per file and name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "block_store.h"
#include "channel_text.h"
#include "delivery_copy.h"
#include "loss_log.h"
#include "message_out.h"
#include "reader_texts.h"
#include "velk_alloc.h"
#include "velk_daq_reader_t.h"
#include "velk_daq_slicer_t.h"

namespace velk_reader_detail {

// Update, begin-of-run and end-of-run blocks: their data start with the
// property name they belong to (legacy: update blocks only).
template <class G>
bool is_slow_block(uint32_t dtype) {
    if constexpr (G::is_legacy) return dtype == G::upd_type;
    return dtype == G::upd_type || dtype == G::bor_type || dtype == G::eor_type;
}

// After device extraction the device block's type stands above the single type.
inline bool is_device_part(uint32_t dtype) { return (dtype >> 16) != 0; }

template <class G>
class delivery {
public:
    using entry_t = typename G::channel_entry;
    using chan_header_t = typename G::chan_header;
    using result_t = typename velk_reader_result_of<G>::type;
    using name_map_t = std::map<std::string, int32_t, str_cmp>;
    using slicer_t = velk_daq_slicer_t<G>;
    using read_chan_t = velk_daq_read_chan_t<G>;

    // The result entries a walk copies into, and the reader's settings.
    struct targets {
        const std::vector<result_t*>& results;
        const name_map_t& names;  // 2024: full channel name to index
        int32_t nchans;
        int debug;
        // The walk's slicer, which names the file of a skipped block; none:
        // no route is remembered.
        const slicer_t* slicer;
        velk_loss::log* losses;  // where blocks that name no channel asked for are counted
    };

    // Forgets the routes (a new walk, other channels), the indices and the
    // entries lent.
    void reset() {
        routes_.clear();
        indices_.clear();
        lent_.clear();
        kept_.clear();
        failed_ = 0;
    }
    void clear_indices() { indices_.clear(); }
    // The request index of each entry of the last list_out.
    const std::vector<int32_t>& indices() const { return indices_; }

    // Lends every entry of the event to its result entry; 0, or -6 when a
    // copy out of a channel reader released since the last call failed.
    // current receives the event identifier of each entry in turn.
    int deliver_all(const targets& t, const std::vector<entry_t*>& event, typename G::time_id* current);
    // One entry at place pos of its event.
    void deliver(const targets& t, entry_t* e, size_t pos, typename G::time_id* current);
    // Before channel reader r is cleaned: the result entries still lent an
    // entry of it keep its blocks' memory, or get copies of their own (one
    // that cannot holds nothing afterwards, and the next deliver_all
    // answers -6).
    void keep_out(const targets& t, read_chan_t* r) {
        release_out(
            t, [r](const entry_t* e) { return r->holds(e); },
            [r](const entry_t* e, std::vector<velk_block_hold>* into) { return r->keep_blocks(e, into); });
    }
    // The same for the entries held(e) picks, keep(e, into) taking their
    // memory or answering false to have them copied.
    template <class Held, class Keep>
    void release_out(const targets& t, Held held, Keep keep);
    // Every updated or slow channel's entry, in request order, and its index.
    void list_out(const std::vector<result_t*>& results, std::vector<entry_t*>* out);

private:
    // Per place in the slicer's event, the last block type and name seen
    // there and the result entry they led to.
    // A route to no entry keeps the loss entry its blocks were last counted
    // in (of the file named there).
    struct route_t {
        static constexpr int none = -2;
        static constexpr size_t no_loss = size_t(-1);
        uint32_t dtype = 0;
        std::string text;
        int idx = none;
        size_t loss = no_loss;
    };

    static bool routing(const targets& t) { return t.slicer != nullptr && t.debug <= 1; }
    static std::string_view lookup_text(const chan_header_t* h, const entry_t* e);
    int routed_entry_of(const targets& t, const chan_header_t* h, const entry_t* e, size_t pos);
    static int entry_of(const targets& t, const chan_header_t* h, const entry_t* e);
    static int linear_match(const targets& t, const chan_header_t* h, const entry_t* e);
    void count_unasked(const targets& t, const chan_header_t* h, const entry_t* e, size_t pos);
    static void say_unasked(const chan_header_t* h, const entry_t* e, const char* file);
    static void say_updated(const targets& t, const result_t* r);

    std::vector<route_t> routes_;
    std::vector<int32_t> indices_;
    std::vector<const entry_t*> lent_;  // by result entry: the slicer entry it points into, or null
    // by result entry: the memory of a cleaned reader its pointers still reach
    std::vector<std::vector<velk_block_hold>> kept_;
    int failed_ = 0;
};

template <class G>
int delivery<G>::deliver_all(const targets& t, const std::vector<entry_t*>& event, typename G::time_id* current) {
    prefetch_event<G>(event);
    if (lent_.size() < size_t(t.nchans)) lent_.resize(size_t(t.nchans));
    for (size_t i = 0; i < event.size(); ++i)
        if (event[i] != nullptr) deliver(t, event[i], i, current);
    const int f = failed_;
    failed_ = 0;
    return f;
}

template <class G>
template <class Held, class Keep>
void delivery<G>::release_out(const targets& t, Held held, Keep keep) {
    if (kept_.size() < lent_.size()) kept_.resize(lent_.size());
    for (size_t idx = 0; idx < lent_.size(); ++idx) {
        const entry_t* e = lent_[idx];
        if (e == nullptr || !held(e)) continue;
        lent_[idx] = nullptr;
        if (keep(e, &kept_[idx])) continue;
        result_t* r = t.results[idx];
        const auto* h = reinterpret_cast<const chan_header_t*>(e->sbchdata[0].chhd);
        const bool copied = copy_into<G>(r, e, h);
        kept_[idx].clear();  // after the copy: it may have read from there
        if (copied) continue;
        const std::string name = velk_chan_text::full_name(r->chan.name, r->chan.subchan);
        velk_msg::out(velk_msg::error, reader_texts<G>::realloc_failed, int(h->ldata), name.c_str());
        if constexpr (!G::is_legacy) velk_msg::perror(velk_msg::error, "realloc");
        // Nothing of the released reader stays reachable.
        r->res.sbchdata[0] = {};
        r->slow = r->updated = 0;
        failed_ = VELK_DAQ_READER_INTERN_ERROR;
    }
}

// Entries that could not be copied whole (no headers, a length below the
// header's) are skipped. Inline: it runs for every entry of every event.
template <class G>
inline void delivery<G>::deliver(const targets& t, entry_t* e, size_t pos, typename G::time_id* current) {
    *current = e->event_id;
    const auto& p = e->sbchdata[0];
    const auto* h = reinterpret_cast<const chan_header_t*>(p.chhd);
    if (h == nullptr || p.evhd == 0 || p.sbhd == 0 || h->ldata < sizeof(chan_header_t)) return;
    if (h->ldata > sizeof(chan_header_t) && p.data == 0) return;
    const int idx = routed_entry_of(t, h, e, pos);
    // The older generations trace each comparison of their search instead.
    if (G::is_2024 && t.debug > 1) velk_msg::out(velk_msg::trace, "reader.get_data() FOUND: %d\n", idx);
    if (idx < 0 || idx >= t.nchans) {
        count_unasked(t, h, e, pos);
        return;
    }
    result_t* r = t.results[idx];
    if (h->dtype == G::upd_type) r->slow = 1;
    lend_into<G>(r, e);
    lent_[size_t(idx)] = e;
    if (size_t(idx) < kept_.size() && !kept_[size_t(idx)].empty()) kept_[size_t(idx)].clear();
    if (t.debug > 1) say_updated(t, r);
}

// The slicer hands out blocks of the channels asked for only: a block that
// names none of them carries a damaged name, or is a slow block of another
// property, and it is lost. Counted under its file and name: a repeat of
// the route's last one costs a comparison and an addition.
template <class G>
void delivery<G>::count_unasked(const targets& t, const chan_header_t* h, const entry_t* e, size_t pos) {
    const char* found = t.slicer != nullptr ? t.slicer->file_of(e) : nullptr;
    const char* file = found != nullptr ? found : "?";
    route_t* route = routing(t) && pos < routes_.size() ? &routes_[pos] : nullptr;
    if (route != nullptr && route->loss != route_t::no_loss && t.losses->entries()[route->loss].file == file) {
        t.losses->count(route->loss);
        return;
    }
    const size_t before = t.losses->entries().size();
    const size_t k = t.losses->find_or_add(velk_loss::kind::blocks_unnamed, file, -1, 0, lookup_text(h, e));
    t.losses->count(k);
    if (route != nullptr) route->loss = k;
    if (t.losses->entries().size() != before) say_unasked(h, e, file);
}

// Once per file and name.
template <class G>
void delivery<G>::say_unasked(const chan_header_t* h, const entry_t* e, const char* file) {
    const std::string_view name = lookup_text(h, e);
    velk_msg::err(velk_msg::warning,
                  "%s: a block of event %llu in %s names no channel asked for (\"%.*s\"): skipped, and so are the "
                  "later ones of that name in that file (counted in the account of losses)\n",
                  reader_texts<G>::cls, static_cast<unsigned long long>(e->event_id.event_number), file,
                  static_cast<int>(name.size()), name.data());
}

// 2024 names the entry by its full name, the others by the formatted name
// of their search.
template <class G>
void delivery<G>::say_updated(const targets&, const result_t* r) {
    if constexpr (G::is_2024) {
        velk_msg::out(velk_msg::trace, "UPDATED %s\n", r->full_chan_name.c_str());
    } else {
        const std::string name = velk_chan_text::full_name(r->chan.name, r->chan.subchan < 0 ? -1 : r->chan.subchan);
        velk_msg::out(velk_msg::trace, "UPDATED %s\n", name.c_str());
    }
}

// The name a block is looked up by: the property name of a slow block, the
// channel name of any other; bounded by its field and the data length.
template <class G>
std::string_view delivery<G>::lookup_text(const chan_header_t* h, const entry_t* e) {
    if (is_slow_block<G>(h->dtype)) {
        const size_t room = h->ldata - sizeof(*h);
        const size_t field = sizeof(static_cast<const typename G::upd_block*>(nullptr)->upd_prop);
        const char* p = reinterpret_cast<const char*>(e->sbchdata[0].data);
        if (room == 0 || p == nullptr) return std::string_view();  // a slow block without data names nothing
        return std::string_view(p, strnlen(p, room < field ? room : field));
    }
    return std::string_view(h->chname, strnlen(h->chname, sizeof h->chname));
}

// entry_of depends on the block's type and lookup text alone while the
// channels cannot change (from start to clean_up).
// The search's traces of a debug level above 1 come with every block, so
// no route is taken then.
template <class G>
int delivery<G>::routed_entry_of(const targets& t, const chan_header_t* h, const entry_t* e, size_t pos) {
    if (!routing(t)) return entry_of(t, h, e);
    if (pos >= routes_.size()) routes_.resize(pos + 1);
    route_t& r = routes_[pos];
    const std::string_view text = lookup_text(h, e);
    if (r.idx != route_t::none && r.dtype == h->dtype && r.text == text) return r.idx;
    r.idx = entry_of(t, h, e);
    r.dtype = h->dtype;
    r.text.assign(text);
    r.loss = route_t::no_loss;
    return r.idx;
}

// The result entry a delivered block belongs to, or -1.
template <class G>
int delivery<G>::entry_of(const targets& t, const chan_header_t* h, const entry_t* e) {
    if constexpr (!G::is_2024) {
        return linear_match(t, h, e);
    } else {
        const bool slow = is_slow_block<G>(h->dtype);
        const std::string key(lookup_text(h, e));
        auto it = t.names.find(key);
        // A plain block of a channel requested as "X:0" is that channel.
        if (it == t.names.end() && !slow && !is_device_part(h->dtype)) it = t.names.find(key + ":0");
        return it == t.names.end() ? -1 : it->second;
    }
}

// Legacy and 2010: the first requested channel whose name the block
// carries. Above debug level 1 each comparison is traced with its result
// (0 for a match, else the sign of the texts' order).
template <class G>
int delivery<G>::linear_match(const targets& t, const chan_header_t* h, const entry_t* e) {
    const bool slow = is_slow_block<G>(h->dtype);
    const std::string_view text = lookup_text(h, e);
    for (int j = 0; j < t.nchans; ++j) {
        const auto& c = t.results[j]->chan;
        bool match;
        if (slow)
            match = text == c.name;
        else
            match = velk_chan_text::names_channel(h->chname, sizeof h->chname, c.name, c.subchan) ||
                    (c.subchan == 0 && !is_device_part(h->dtype) &&
                     velk_chan_text::names_channel(h->chname, sizeof h->chname, c.name, -1));
        if (t.debug > 1) {
            const int order = text.compare(slow ? std::string(c.name) : velk_chan_text::full_name(c.name, c.subchan));
            velk_msg::out(velk_msg::trace, "reader.get_data() FOUND: %d\n", match ? 0 : order < 0 ? -1 : 1);
        }
        if (match) return j;
    }
    return -1;
}

// out is empty. Both lists are sized for every channel first and cut to
// what was listed: two push_backs an entry cost several times the stores.
template <class G>
void delivery<G>::list_out(const std::vector<result_t*>& results, std::vector<entry_t*>* out) {
    const size_t n = results.size();
    out->resize(n);
    indices_.resize(n);
    entry_t** o = out->data();
    int32_t* x = indices_.data();
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        result_t* r = results[i];
        if (r->slow == 0 && r->updated == 0) continue;
        o[k] = &r->res;
        x[k] = int32_t(i);
        ++k;
    }
    out->resize(k);
    indices_.resize(k);
}

}  // namespace velk_reader_detail
