// Member definitions of the file table set; instantiated once per generation
// in velk_file_get_tables*.cpp.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "decode_pool.h"
#include "file_mapping.h"
#include "message_out.h"
#include "table_set_core.h"
#include "table_set_traits.h"
#include "velk_file_get_tables_t.h"
#include "velk_alloc.h"

// Loads a data file's index tables and its two shared baskets into a set and releases them again.
// get_all_tables empties the set, takes the channel names and hands over to the core, which opens
// the file, reads the reference table from its tail, follows it to the other tables and then maps
// or copies the baskets. The steps depend on that order, since each uses results the earlier ones
// stored in the set. After a failure past the open, get_all_tables calls clean_up, which releases
// whatever had been stored so far.
template <class G>
velk_file_get_tables_t<G>::velk_file_get_tables_t(int d_mode)
    : fd(-1), len(0), clientsn(0), evh_base(nullptr), evh_offset(0), evh_base_size(0), evhb(nullptr),
      sbh_base(nullptr), sbh_offset(0), sbh_base_size(0), sbhb(nullptr), basket_copy_mode(0), ref_tbl(nullptr),
      eit_tab(nullptr), cdt_tab(nullptr), ecp_tab(nullptr), eidt_tab(nullptr), xcd_tab(nullptr), lref_tbl(nullptr),
      leit_tab(nullptr), lcdt_tab(nullptr), lecp_tab(nullptr), leidt_tab(nullptr), lxcd_tab(nullptr),
      descr_mode(d_mode), core(new velk_table_set_core<G>(*this)), debug(0) {
    pthread_mutex_init(&mx, nullptr);
}

template <class G>
velk_file_get_tables_t<G>::~velk_file_get_tables_t() {
    pthread_mutex_destroy(&mx);
    delete core;
}

// Only the reference is stored here, so the set can build its core from its own initialiser list
// before its construction is complete.
template <class G>
velk_table_set_core<G>::velk_table_set_core(set_t& s) : set(s), decode_batch(velk_decode_pool::next_batch()) {}

template <class G>
const velk_event_positions* velk_file_get_tables_t<G>::get_event_positions() const {
    // The address stays the same for the life of the set, but the contents change: clean_up
    // empties them and load_tables rebuilds them.
    return &core->positions;
}

template <class G>
uint64_t velk_file_get_tables_t<G>::get_decode_batch() const {
    return core->decode_batch;
}

template <class G>
int velk_file_get_tables_t<G>::get_ecp_tab_entry_index(const char* chan) const {
    if (chan == nullptr) return -1;
    if constexpr (G::is_legacy) {  // legacy also refuses an empty name
        if (*chan == '\0') return -1;
    }
    // The index is the name's place in the requested list: with chans {"a", "b"}, "b" gives 1. A
    // repeated name gives its first place, and a set loaded without a list gives -1.
    for (size_t i = 0; i < chans.size(); ++i)
        if (chans[i] == chan) return static_cast<int>(i);
    return -1;
}

template <class G>
int velk_file_get_tables_t<G>::get_all_tables(const char* file, int d_mode, const std::vector<const char*>* chs) {
    // On a null name the first two branches return with the loaded set untouched. The legacy
    // branch goes on with an empty name, so the set is emptied, the mode and channel list are
    // taken, and the result is 1.
    if constexpr (G::is_2024) {
        if (file == nullptr) return -1;
    } else if constexpr (G::is_2010) {
        if (file == nullptr) return 1;
    } else if (file == nullptr) {  // legacy: the load's first steps, then 1
        std::vector<std::string> names;
        if (chs != nullptr) names.assign(chs->begin(), chs->end());
        return get_all_tables(std::string(), d_mode, &names);
    }
    std::vector<std::string> names;
    // The names are copied before the set is emptied. Each pointer in the list must be non-null,
    // as a std::string is built from it.
    if (chs != nullptr) names.assign(chs->begin(), chs->end());
    return get_all_tables(std::string(file), d_mode, &names);
}

template <class G>
int velk_file_get_tables_t<G>::get_all_tables(const std::string& file, int d_mode,
                                              const std::vector<std::string>* chs) {
    const auto t0 = std::chrono::steady_clock::now();
    // The previous load is gone from here on, even if this one fails, so table pointers taken from
    // the set earlier must no longer be used.
    clean_up();
    descr_mode = d_mode;
    if constexpr (G::is_2010) {  // 2010 refuses an empty name before taking the list
        if (file.empty()) return 1;
    }
    // The list must be in place before the load, because load_tables chooses between the full and
    // the listed pointer table by it.
    if (chs != nullptr) chans.insert(chans.end(), chs->begin(), chs->end());
    if (file.empty()) return 1;
    const int r = core->load(file);
    if (r == -2) return r;  // nothing was opened; the channel list stays
    if (r != 0) {
        clean_up();
        return r;
    }
    if (debug < 0) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        velk_msg::out(velk_msg::trace, table_set_traits<G>::msg_time, ms, file_name.c_str());
    }
    return 0;
}

// Prints a failed step's message (when debug is set) and gives its result.
template <class G>
int velk_table_set_core<G>::failed(const char* format, int code, int result) const {
    // `code` is the step's own result and goes only into the message; `result` is what the load
    // returns. If the cdt step gives 4, the message shows 4 and the caller gets 3.
    if (set.debug != 0 && format != nullptr) velk_msg::out(velk_msg::trace, format, code);
    return result;
}

// Steps of a load after the set was emptied; on failure the caller cleans up.
template <class G>
int velk_table_set_core<G>::load(const std::string& file) {
    using T = table_set_traits<G>;
    set.fd = open(file.c_str(), O_RDONLY);
    if (set.fd < 0) {
        if (set.debug != 0) velk_msg::perror(velk_msg::trace, "open");
        set.fd = -1;
        return -2;
    }
    const off_t end = lseek(set.fd, 0, SEEK_END);
    lseek(set.fd, 0, SEEK_SET);
    // A failed lseek gives -1 and is taken as length 0, which the trailer check below turns into
    // result 2.
    set.len = end > 0 ? static_cast<file_len_t>(end) : 0;
    const uint64_t flen = static_cast<uint64_t>(set.len);
    if (flen < G::trailer_size) return 2;  // no room for a trailer: no reference table

    uint64_t rem = 0;
    // mmap needs a page-aligned offset, so the mapping starts at the page holding the trailer's
    // first byte. With 4096-byte pages, a 10000-byte file and a trailer at 9900, tail_off is 8192
    // and 1808 bytes are mapped.
    const uint64_t tail_off = velk_get_page_offset(flen, flen - G::trailer_size, &rem);
    if constexpr (!G::is_legacy) {
        if (set.debug != 0)
            velk_msg::out(velk_msg::trace, "Length: %ld offset: %ld  fd: %x\n", static_cast<long>(flen - tail_off),
                          static_cast<long>(tail_off), static_cast<unsigned>(set.fd));
    }
    {
        file_mapping tail;
        if (!tail.map(set.fd, tail_off, flen - tail_off, set.debug != 0, velk_msg::trace)) return -3;
        const int r = T::ref(tail.data(), tail.size(), flen, set.fd, &set.ref_tbl);
        if (r != 0) return failed(T::msg_ref, r, 2);
        // The l-prefixed pointers are the ones clean_up frees; the plain ones are only reset.
        // Setting this one at once lets a failure in a later step still release the table.
        set.lref_tbl = set.ref_tbl;
    }
    // This has to come before the baskets: it settles basket_copy_mode, which map_basket reads.
    const int r = load_tables(set.chans);
    if (r != 0) return r;
    set.file_name = file;
    // A basket's record type is its head and one record: what is mapped to read its length.
    const int e = map_basket(set.ref_tbl->evhdb_ref, sizeof(typename G::evh_basket), -4, -5, &set.evh_base,
                             &set.evh_offset, &set.evh_base_size, reinterpret_cast<void**>(&set.evhb));
    // If the second basket fails, the first is already stored in the set and is released by the
    // caller's clean_up.
    if (e != 0) return e;
    return map_basket(set.ref_tbl->srvbb_ref, sizeof(typename G::sbh_basket), -6, -7, &set.sbh_base,
                      &set.sbh_offset, &set.sbh_base_size, reinterpret_cast<void**>(&set.sbhb));
}

// The index tables behind the reference table, and the descriptions. A
// table the platform could not give leaves its pointer null.
template <class G>
int velk_table_set_core<G>::load_tables(const std::vector<std::string>& names) {
    using T = table_set_traits<G>;
    const uint64_t flen = static_cast<uint64_t>(set.len);
    const int fd = set.fd;
    auto* const ref = set.ref_tbl;
    int r = T::eit(flen, ref, fd, &set.eit_tab);
    if (r != 0) return failed(T::msg_eit, r, 3);
    set.leit_tab = set.eit_tab;
    positions.build(set.eit_tab);
    r = T::cdt(flen, ref, fd, &set.cdt_tab);
    if (r != 0) return failed(T::msg_cdt, r, 3);
    set.lcdt_tab = set.cdt_tab;
    // The listed form looks the names up through cdt_tab, so the cdt step has to come first. Its
    // own code is returned unchanged on failure, unlike the fixed results of the other steps.
    r = names.empty() ? T::ecp(flen, ref, fd, &set.ecp_tab) : T::ecp_list(flen, ref, fd, names, set.cdt_tab, &set.ecp_tab);
    if (r != 0) return failed(names.empty() ? T::msg_ecp : T::msg_ecp_list, r, r);
    if constexpr (!G::is_legacy) decide_copy_mode();
    set.lecp_tab = set.ecp_tab;
    r = T::eidt(flen, ref, fd, &set.eidt_tab);
    if (r != 0) return failed(nullptr, r, 5);
    set.leidt_tab = set.eidt_tab;
    r = T::xcd(flen, ref, fd, &set.xcd_tab);
    if (r != 0) return failed(T::msg_xcd, r, 6);
    set.lxcd_tab = set.xcd_tab;
    // The descriptions are built from xcd_tab, so they come last; with mode 0 the list stays as
    // clean_up left it, empty.
    if (set.descr_mode != 0) {
        r = T::descr(set.xcd_tab, &set.descr_list);
        if (r != 0) return failed(T::msg_load, r, 7);
    }
    return 0;
}

// Baskets become heap copies when a listed channel occurs in a fast event
// type: its readers then never touch the file's mapping.
template <class G>
void velk_table_set_core<G>::decide_copy_mode() {
    set.basket_copy_mode = 0;
    for (const std::string& name : set.chans) {
        typename G::cdt_entry* entry = nullptr;
        // A name the dictionary lacks is passed over here and does not fail the load.
        if (velk_find_channel(set.cdt_tab, name.c_str(), &entry) < 0 || entry == nullptr) continue;
        for (int j = 0; j < 32; ++j) {
            // Bit j of the mask stands for event type j: a mask of 0x5 tests types 0 and 2, and
            // one that is not slow is enough. The unsigned 1u keeps the shift defined for j = 31.
            if ((entry->ev_mask & (1u << j)) != 0 && !is_slow_event(j)) {
                set.basket_copy_mode = 1;
                return;
            }
        }
    }
}

// Maps (or copies) the basket at file position `ref`: first its head to learn
// its length, then exactly the basket. Both ranges are checked against the
// file before anything is mapped.
template <class G>
int velk_table_set_core<G>::map_basket(file_pos_t ref, uint32_t head_size, int head_code, int whole_code,
                                          unsigned char** base, file_pos_t* offset, uint64_t* base_size,
                                          void** head) {
    const uint64_t flen = static_cast<uint64_t>(set.len);
    const uint64_t pos = static_cast<uint64_t>(ref);
    if (!velk_bo::fits(flen, pos, head_size)) return head_code;
    uint64_t rem = 0;
    const uint64_t map_off = velk_get_page_offset(flen, pos, &rem);
    file_mapping m;
    if (!m.map(set.fd, map_off, rem + head_size, set.debug != 0, velk_msg::trace)) return head_code;
    uint64_t L = 0;
    if constexpr (G::is_2024) {
        // The length is a big-endian 64-bit value at byte 8 of the head; the other generations
        // keep 32 bits at byte 4, where bytes 00 00 01 00 mean 256. memcpy avoids an unaligned
        // read, as the basket may start anywhere in the page.
        std::memcpy(&L, m.data() + rem + 8, sizeof L);
        L = swap8bytes(L);
    } else {  // the older sets reverse the 32-bit length themselves
        L = velk_bo::load_be32(m.data() + rem + 4);
    }
    // The length includes the head, so a smaller value cannot be valid. The fit test matters
    // because touching mapped pages beyond the end of the file raises SIGBUS.
    if (L < G::basket_head_size || !velk_bo::fits(flen, pos, L)) return whole_code;
    // The offset is unchanged, so rem still leads to the head. With 4096-byte pages, pos 10000 and
    // L 5000, map_off is 8192, rem is 1808 and 6808 bytes are mapped.
    if (!m.map(set.fd, map_off, rem + L, set.debug != 0, velk_msg::trace)) return whole_code;
    // The modes fill the outputs differently: a copy reports the basket's own file position as its
    // offset and is owned through *head, while a mapping reports the page-aligned offset and is
    // owned through *base.
    if (set.basket_copy_mode != 0) {
        void* copy = velk_malloc(L);
        if (copy == nullptr) return whole_code;
        std::memcpy(copy, m.data() + rem, L);
        *offset = ref;
        *head = copy;
        *base = m.data();  // the released mapping's address, not to be used as memory
        *base_size = rem + L;
        return 0;
    }
    *offset = static_cast<file_pos_t>(map_off);
    *base_size = rem + L;
    *base = m.release();
    *head = *base + rem;
    return 0;
}

template <class G>
void velk_table_set_core<G>::release_descriptions() {
    for (chan_descr_2010* d : set.descr_list) {
        if (d->nbits != 0) {
            for (bit_descr* b : d->bits) delete b;
        } else if (!d->bits.empty()) {
            velk_msg::out(velk_msg::warning, "ERROR: nbits = 0, but bits.size()=%zu\n", d->bits.size());
        }
        if (d->ndims != 0) {
            // The set owns the statistics too (readers' copies share them).
            for (dim_descr* m : d->dims) {
                // The statistics are reachable only through their dimension here, so they go
                // first. Readers sharing them must be done with them before the set is emptied.
                for (stat_descr* s : m->stats) delete s;
                delete m;
            }
        } else if (!d->dims.empty()) {
            velk_msg::out(velk_msg::warning, "ERROR: ndims = 0, but ndims.size()=%zu\n", d->dims.size());
        }
        delete d;
    }
    set.descr_list.clear();
}

template <class G>
void velk_file_get_tables_t<G>::clean_up() {
    // The mutex has default attributes and is not recursive, so a thread already holding mx must
    // not call this or get_all_tables.
    if constexpr (!G::is_legacy) pthread_mutex_lock(&mx);
    core->release_descriptions();
    core->positions.clear();
    ref_tbl = nullptr, eit_tab = nullptr, cdt_tab = nullptr, ecp_tab = nullptr, eidt_tab = nullptr, xcd_tab = nullptr;
    // free accepts null, so a set that was only partly loaded, or never loaded, passes through
    // here too.
    free(lref_tbl), free(leit_tab), free(lcdt_tab), free(lecp_tab), free(leidt_tab), free(lxcd_tab);
    lref_tbl = nullptr, leit_tab = nullptr, lcdt_tab = nullptr, lecp_tab = nullptr, leidt_tab = nullptr;
    lxcd_tab = nullptr;
    if (fd != -1) {
        // The mode must still be the one the baskets were stored under, so it is reset only
        // further down. In copy mode evh_base and sbh_base are stale addresses and must not reach
        // munmap.
        if (basket_copy_mode != 0) {
            free(evhb);
            free(sbhb);
        } else {
            // Closing the descriptor does not end a mapping, so each one is unmapped explicitly,
            // with the size map_basket stored.
            if (evh_base != nullptr) munmap(evh_base, evh_base_size);
            if (sbh_base != nullptr) munmap(sbh_base, sbh_base_size);
        }
        close(fd);
        fd = -1;
    }
    evh_base = nullptr, evh_base_size = 0, evhb = nullptr, evh_offset = 0;
    sbh_base = nullptr, sbh_base_size = 0, sbhb = nullptr, sbh_offset = 0;
    basket_copy_mode = 0;
    len = 0;
    file_name.clear();
    chans.clear();
    clientsn = 0;
    if constexpr (!G::is_legacy) pthread_mutex_unlock(&mx);
}
