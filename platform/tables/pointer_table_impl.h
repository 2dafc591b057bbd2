// The event-channel pointer table readers, once for all generations. The
// table is `maxev` entries per dictionary channel, column after column; both
// readers check that shape against the dictionary so that every column and
// every counted entry the library indexes lies inside the block.
#pragma once

#include "table_reader_impl.h"
#include "velk_alloc.h"

namespace velk_tbl {

struct ecp_shape {
    uint64_t maxev;
    uint64_t columns;
};

// Columns of a table of `len` bytes whose stored head is `head`.
template <class T>
int ecp_shape_of(const unsigned char* head, uint64_t len, ecp_shape* sh) {
    using S = sizes<T>;
    const uint64_t entries = (len - S::ecp_head) / S::ecp_entry;
    sh->maxev = word_at<T>(head + 2 * S::w);
    if ((len - S::ecp_head) % S::ecp_entry != 0) return VELK_ECP_ERR_LENGTH;
    if (sh->maxev == 0) {
        sh->columns = 0;
        return entries == 0 ? 0 : VELK_ECP_ERR_LENGTH;
    }
    if (entries % sh->maxev != 0) return VELK_ECP_ERR_LENGTH;
    sh->columns = entries / sh->maxev;
    return 0;
}

// A channel's events must fit its column.
inline bool count_fits(int64_t count, uint64_t maxev) { return count >= 0 && uint64_t(count) <= maxev; }

template <class T>
int check_against_dictionary(const ecp_shape& sh, const typename T::cdt_table* cdt) {
    const uint64_t n = cdt_entries<T>(cdt);
    if (n != sh.columns && !(sh.maxev == 0 && sh.columns == 0)) return VELK_ECP_ERR_LENGTH;
    for (uint64_t i = 0; i < n; ++i)
        if (!count_fits(cdt->channel_entry[i].count, sh.maxev)) return VELK_ECP_ERR_LENGTH;
    return 0;
}

template <class T>
void convert_ecp_entries(unsigned char* p, uint64_t n) {
    velk_rec::convert_array(T::ecp_entry_runs, p, p, n);
}

// Full table: the file's, checked against the file's own dictionary.
template <class T>
int read_ecp(uint64_t file_len, const typename T::ref_table* ref, int fd, typename T::ecp_table** out) {
    using S = sizes<T>;
    auto check = [&](unsigned char* p, uint64_t len) {
        ecp_shape sh{};
        if (int rc = ecp_shape_of<T>(p, len, &sh)) return rc;
        typename T::cdt_table* cdt = nullptr;
        if (int rc = read_cdt<T>(file_len, ref, fd, &cdt)) return rc + kEcpShift;
        const int rc = check_against_dictionary<T>(sh, cdt);
        std::free(cdt);
        if (rc != 0) return rc;
        convert_ecp_entries<T>(p + S::ecp_head, (len - S::ecp_head) / S::ecp_entry);
        convert_head<T>(p, 3);
        return 0;
    };
    return load_table<T>(file_len, fd, ref, ref ? ref->ecp_ref : 0, T::ecp_pattern, S::ecp_head, kEcpShift,
                         check, out);
}

template <class T>
void store_word(unsigned char* p, uint64_t v) {
    const typename T::word w = static_cast<typename T::word>(v);
    std::memcpy(p, &w, sizeof w);
}

// A new host-order table of `ncols` zero columns of the file's maxev.
template <class T>
int new_ecp(uint64_t pattern, const ecp_shape& sh, uint64_t ncols, block* out) {
    using S = sizes<T>;
    const uint64_t col = sh.maxev * S::ecp_entry;  // fits the file, so no overflow
    const uint64_t max_len = uint64_t(static_cast<typename T::word>(~0ull));
    if (ncols != 0 && col > (max_len - S::ecp_head) / ncols) return VELK_ECP_ERR_LENGTH;
    const uint64_t len = S::ecp_head + ncols * col;
    block buf(static_cast<unsigned char*>(velk_calloc(std::max<uint64_t>(len, sizeof(typename T::ecp_table)), 1)));
    if (!buf) return VELK_ECP_ERR_ALLOC;
    store_word<T>(buf.get(), pattern);
    store_word<T>(buf.get() + S::w, len);
    store_word<T>(buf.get() + 2 * S::w, sh.maxev);
    *out = std::move(buf);
    return 0;
}

// By list: column i is the listed name's column of the file's table, read
// straight from the file; a name not in the dictionary keeps a zero column.
template <class T>
int read_ecp_by_list(uint64_t file_len, const typename T::ref_table* ref, int fd, const std::vector<std::string>& names,
                     const typename T::cdt_table* cdt, typename T::ecp_table** out) {
    using S = sizes<T>;
    if (ref == nullptr || cdt == nullptr || out == nullptr || fd < 0) return VELK_ECP_ERR_ARGS;
    table_spec s{file_len, fd, 0, T::ecp_pattern, S::ecp_head, 0, kEcpShift};
    if (!as_position(ref->ecp_ref, &s.pos)) return VELK_ECP_ERR_BOUNDS;
    unsigned char head[kMaxHead];
    uint64_t len = 0;
    ecp_shape sh{};
    if (int rc = read_head<T>(s, head, &len)) return rc;
    if (int rc = ecp_shape_of<T>(head, len, &sh)) return rc;
    if (int rc = check_against_dictionary<T>(sh, cdt)) return rc;
    block buf;
    if (int rc = new_ecp<T>(T::ecp_pattern, sh, names.size(), &buf)) return rc;
    const uint64_t col = sh.maxev * S::ecp_entry;
    for (size_t i = 0; i < names.size(); ++i) {
        const int c = find_channel<T>(cdt, names[i].c_str(), nullptr);
        if (c < 0 || col == 0) continue;
        unsigned char* dst = buf.get() + S::ecp_head + i * col;
        if (!pread_full(fd, dst, col, s.pos + S::ecp_head + uint64_t(c) * col)) return VELK_ECP_ERR_READ;
        convert_ecp_entries<T>(dst, sh.maxev);
    }
    *out = reinterpret_cast<typename T::ecp_table*>(buf.release());
    return 0;
}

}  // namespace velk_tbl
