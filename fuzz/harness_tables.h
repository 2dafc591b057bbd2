// Harness of the table-set target: the input's file bytes loaded by the table
// set of the chosen generation, with or without a channel list.
//
// Invariants: the result is one of the load codes; a failed load leaves the
// set empty; a successful one leaves it loaded with every table readable to
// its own stated length, baskets that lie inside the file, and the
// addressing rule of the baskets intact; clean_up empties it again.
#pragma once

#include <cstring>
#include <type_traits>

#include "byte_order.h"
#include "event_util.h"
#include "harness_common.h"
#include "velk_file_get_tables_t.h"

namespace velk_fuzz {

inline bool is_load_code(int r) {
    switch (r) {
    case 0: case 1: case -2: case -3: case 2: case 3: case 5: case 6: case 7:
    case -4: case -5: case -6: case -7:
        return true;
    default:
        return r >= VELK_ECP_ERR_ARGS && r <= VELK_ECP_ERR_ALLOC;  // the pointer table's own codes
    }
}

template <class G>
const char* check_empty(velk_file_get_tables_t<G>& s) {
    if (s.get_file_descr() != -1) return "empty set keeps a descriptor";
    if (s.get_ref_tbl() || s.get_eit_table() || s.get_cdt_table() || s.get_ecp_table() || s.get_eidt_table() ||
        s.get_xcd_table())
        return "empty set keeps a table";
    if (s.get_evh_basket() || s.get_sbh_basket() || s.get_evh_base() || s.get_sbh_base())
        return "empty set keeps a basket";
    if (s.get_evh_base_size() != 0 || s.get_sbh_base_size() != 0) return "empty set keeps a mapping size";
    if (!s.get_file_name().empty() || !s.get_descr_list()->empty() || s.is_basket_copy_mode())
        return "empty set keeps a name, descriptions or copy mode";
    return nullptr;
}

// A table block of `length` bytes (its own head's count) is readable to its end.
template <class T>
const char* touch_table(const T* t, uint64_t head_size) {
    if (t->length < head_size) return "table shorter than its head";
    touch(t, t->length);
    return nullptr;
}

// The event index table: one entry per event type, each as long as it says.
template <class G>
const char* touch_eit(const typename G::eit_table* eit) {
    using entry_head = std::remove_reference_t<decltype(eit->event_index_entry[0].head)>;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&eit->event_index_entry[0]);
    for (uint64_t i = 0; i < eit->nevent_types; ++i) {
        entry_head h;
        touch(p, sizeof h);
        std::memcpy(&h, p, sizeof h);
        if (h.length < sizeof h) return "EIT entry shorter than its head";
        touch(p, h.length);
        p += h.length;
    }
    return nullptr;
}

// Every dictionary entry and every pointer-table entry the table claims.
template <class G>
const char* touch_dictionary(velk_file_get_tables_t<G>& s, size_t list_size) {
    const auto* cdt = s.get_cdt_table();
    const int n = velk_dictionary_size(cdt);
    if (n < 0) return "negative dictionary size";
    if (const char* f = touch_table(cdt, sizeof(cdt->pattern) + sizeof(cdt->length))) return f;
    if (sizeof(cdt->pattern) * 2 + uint64_t(n) * sizeof(cdt->channel_entry[0]) > cdt->length)
        return "dictionary larger than its table";
    const auto* ecp = s.get_ecp_table();
    const uint64_t head = reinterpret_cast<const unsigned char*>(&ecp->chptr[0]) -
                          reinterpret_cast<const unsigned char*>(ecp);
    if (const char* f = touch_table(ecp, head)) return f;
    const uint64_t columns = s.is_ecp_tab_full() ? uint64_t(n) : list_size;
    if (columns != 0 && ecp->maxev > (ecp->length - head) / sizeof(ecp->chptr[0]) / columns)
        return "pointer table smaller than columns x maxev";
    for (int i = 0; i < n; ++i)
        if (cdt->channel_entry[i].count < 0 || uint64_t(cdt->channel_entry[i].count) > ecp->maxev)
            return "dictionary count above the pointer table's maxev";
    return nullptr;
}

template <class G>
const char* touch_text_tables(velk_file_get_tables_t<G>& s) {
    const auto* eidt = s.get_eidt_table();
    if (const char* f = touch_table(eidt, sizeof(eidt->pattern) * 2)) return f;
    const auto* xcd = s.get_xcd_table();
    const uint64_t head = sizeof(xcd->pattern) * 2;
    // The text need not end in a NUL: its loader bounds it by the length.
    if (const char* f = touch_table(xcd, head)) return f;
    for (const chan_descr_2010* d : *s.get_descr_list()) {
        if (d == nullptr) return "null description";
        if (d->nbits != static_cast<int>(d->bits.size()) || d->ndims != static_cast<int>(d->dims.size()))
            return "description counts differ from its lists";
    }
    return nullptr;
}

// The baskets: inside the file, and found where the addressing rule says.
template <class G>
const char* check_baskets(velk_file_get_tables_t<G>& s, uint64_t size) {
    const auto* ref = s.get_ref_tbl();
    touch(ref, sizeof *ref);
    struct basket {
        uint64_t pos, offset, base_size;
        const unsigned char *base, *head;
    };
    const basket b[2] = {
        {uint64_t(ref->evhdb_ref), uint64_t(s.get_evh_offset()), s.get_evh_base_size(), s.get_evh_base(),
         reinterpret_cast<const unsigned char*>(s.get_evh_basket())},
        {uint64_t(ref->srvbb_ref), uint64_t(s.get_sbh_offset()), s.get_sbh_base_size(), s.get_sbh_base(),
         reinterpret_cast<const unsigned char*>(s.get_sbh_basket())},
    };
    for (const basket& k : b) {
        if (s.is_basket_copy_mode()) {
            if (k.offset != k.pos) return "copied basket's offset is not its position";
            uint64_t rem = 0;
            velk_get_page_offset(size, k.pos, &rem);
            if (k.base_size < rem || !velk_bo::fits(size, k.pos, k.base_size - rem)) return "copied basket past the file";
            if (!heap_block_is(k.head, k.base_size - rem)) return "basket copy is not exactly its length";
            touch(k.head, k.base_size - rem);
        } else {
            if (!velk_bo::fits(size, k.offset, k.base_size)) return "basket mapping past the file";
            if (k.pos < k.offset || k.head != k.base + (k.pos - k.offset)) return "basket head not at its position";
            touch(k.base, k.base_size);
        }
    }
    return nullptr;
}

template <class G>
const char* check_loaded(velk_file_get_tables_t<G>& s, const file_input& in, const std::string& path) {
    if (s.get_file_descr() < 0) return "loaded set without a descriptor";
    if (uint64_t(s.get_file_len()) != in.size) return "loaded length differs from the file";
    if (s.get_file_name() != path) return "loaded set with another name";
    if (!s.get_ref_tbl() || !s.get_eit_table() || !s.get_cdt_table() || !s.get_ecp_table() || !s.get_eidt_table() ||
        !s.get_xcd_table() || !s.get_evh_basket() || !s.get_sbh_basket())
        return "loaded set misses a table or basket";
    if (s.is_basket_copy_mode() && in.names.empty()) return "copy mode without a channel list";
    if (s.is_ecp_tab_full() != in.names.empty()) return "channel list not kept";
    if (const char* f = check_baskets(s, in.size)) return f;
    if (const char* f = touch_eit<G>(s.get_eit_table())) return f;
    if (const char* f = touch_dictionary(s, in.names.size())) return f;
    return touch_text_tables(s);
}

// Loads the input with the generation's set; on success hands the loaded set
// to `on_loaded` (which returns a fault text or nullptr) before cleaning up.
template <class G, class F>
const char* load_file_input(const file_input& in, F on_loaded) {
    memory_file mf(in.file, in.size);
    if (!mf.ok()) return nullptr;  // no memory file: nothing to judge
    velk_file_get_tables_t<G> s(0);
    const int r = s.get_all_tables(mf.path(), in.d_mode, in.has_list ? &in.names : nullptr);
    const char* fault = nullptr;
    if (!is_load_code(r)) fault = "load result is not a load code";
    else if (r != 0) fault = check_empty(s);
    else if ((fault = check_loaded(s, in, mf.path())) == nullptr) fault = on_loaded(s);
    s.clean_up();
    if (fault == nullptr) fault = check_empty(s);
    return fault;
}

template <class F>
const char* with_generation(const file_input& in, F f) {
    switch (in.gen) {
    case 0: return f(velk_gen_legacy{});
    case 1: return f(velk_gen_2010{});
    default: return f(velk_gen_2024{});
    }
}

inline const char* fuzz_tables_one(const uint8_t* data, size_t size) {
    file_input in;
    if (!split_file_input(data, size, &in)) return nullptr;
    return with_generation(in, [&](auto g) {
        using G = decltype(g);
        return load_file_input<G>(in, [](velk_file_get_tables_t<G>&) -> const char* { return nullptr; });
    });
}

}  // namespace velk_fuzz
