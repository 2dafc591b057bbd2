// The index-table readers, once for all generations: each takes its table's
// position from the reference table, checks it against the file, reads the
// table with pread into a new malloc block, checks its pattern, length and
// inner consistency, and converts it in place into host order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "event_util.h"
#include "table_traits.h"
#include "velk_alloc.h"

namespace velk_tbl {

// Reads exactly n bytes at off; an end of file before n bytes is a failure.
bool pread_full(int fd, void* buf, uint64_t n, uint64_t off);

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
using block = std::unique_ptr<unsigned char, free_deleter>;

// Pointer-table readers answer with their own codes, the others' shifted.
constexpr int kEcpShift = VELK_ECP_ERR_ARGS - VELK_TBL_ERR_ARGS;

inline uint64_t load_word(const unsigned char* p, uint32_t) { return velk_bo::load_be32(p); }
inline uint64_t load_word(const unsigned char* p, uint64_t) { return velk_bo::load_be64(p); }
template <class T>
uint64_t word_at(const unsigned char* p) {
    return load_word(p, typename T::word{});
}

// A reference-table position as a file position; a negative 2024 one lies
// outside every file.
inline bool as_position(uint32_t v, uint64_t* pos) {
    *pos = v;
    return true;
}
inline bool as_position(int64_t v, uint64_t* pos) {
    *pos = static_cast<uint64_t>(v);
    return v >= 0;
}

// One table read: where it is and what opens it.
struct table_spec {
    uint64_t file_len;
    int fd;
    uint64_t pos;
    uint64_t pattern;
    uint64_t head;       // bytes of the head (pattern, length, ...)
    uint64_t min_alloc;  // the record's sizeof, so that its fixed part is always addressable
    int shift;           // 0, or kEcpShift for the pointer tables
};

// Reads and checks a table's head (pattern, length inside the file); `head`
// receives its bytes as stored, *len the length field.
template <class T>
int read_head(const table_spec& s, unsigned char* head, uint64_t* len) {
    if (!velk_bo::fits(s.file_len, s.pos, s.head)) return VELK_TBL_ERR_BOUNDS + s.shift;
    if (!pread_full(s.fd, head, s.head, s.pos)) return VELK_TBL_ERR_READ + s.shift;
    if (word_at<T>(head) != s.pattern) return VELK_TBL_ERR_PATTERN + s.shift;
    const uint64_t n = word_at<T>(head + sizeof(typename T::word));
    if (n < s.head) return VELK_TBL_ERR_LENGTH + s.shift;
    if (!velk_bo::fits(s.file_len, s.pos, n)) return VELK_TBL_ERR_BOUNDS + s.shift;
    *len = n;
    return 0;
}

constexpr uint64_t kMaxHead = 3 * sizeof(uint64_t);

// Reads the n bytes of a table whose head was read as `head` into a
// zero-padded block.
inline int read_body(const table_spec& s, const unsigned char* head, uint64_t n, block* out) {
    block buf(static_cast<unsigned char*>(velk_calloc(std::max(n, s.min_alloc), 1)));
    if (!buf) return VELK_TBL_ERR_ALLOC + s.shift;
    if (!pread_full(s.fd, buf.get(), n, s.pos)) return VELK_TBL_ERR_READ + s.shift;
    // The file changed under us if the head read twice differs.
    if (std::memcmp(head, buf.get(), s.head) != 0) return VELK_TBL_ERR_READ + s.shift;
    *out = std::move(buf);
    return 0;
}

// Reads the whole table; *len is its length field.
template <class T>
int read_table(const table_spec& s, block* out, uint64_t* len) {
    unsigned char head[kMaxHead];
    if (int rc = read_head<T>(s, head, len)) return rc;
    return read_body(s, head, *len, out);
}

template <class T>
void convert_head(unsigned char* p, uint16_t words) {
    velk_bo::swap_elements(p, p, words, sizeof(typename T::word));
}

// Locates, reads and hands over a table: `fetch` reads it (table_spec, block,
// length), `check` validates and converts its body (block, length).
template <class T, class Table, class Pos, class Fetch, class Check>
int load_with(uint64_t file_len, int fd, const void* ref, Pos pos_field, uint64_t pattern, uint64_t head,
              int shift, Fetch fetch, Check check, Table** out) {
    if (ref == nullptr || out == nullptr || fd < 0) return VELK_TBL_ERR_ARGS + shift;
    table_spec s{file_len, fd, 0, pattern, head, sizeof(Table), shift};
    if (!as_position(pos_field, &s.pos)) return VELK_TBL_ERR_BOUNDS + shift;
    block buf;
    uint64_t len = 0;
    int rc = fetch(s, &buf, &len);
    if (rc == 0) rc = check(buf.get(), len);
    if (rc != 0) return rc;
    *out = reinterpret_cast<Table*>(buf.release());
    return 0;
}

// A table that opens with pattern and length.
template <class T, class Table, class Pos, class Check>
int load_table(uint64_t file_len, int fd, const void* ref, Pos pos_field, uint64_t pattern, uint64_t head,
               int shift, Check check, Table** out) {
    return load_with<T>(file_len, fd, ref, pos_field, pattern, head, shift, read_table<T>, check, out);
}

// ------------------------------------------------------ reference table -----

template <class T>
int read_ref(const void* tail, uint64_t tail_len, uint64_t file_len, int fd, typename T::ref_table** out) {
    using S = sizes<T>;
    if (tail == nullptr || out == nullptr || fd < 0 || tail_len > file_len) return VELK_TBL_ERR_ARGS;
    if (tail_len < T::trailer_size) return VELK_TBL_ERR_BOUNDS;
    const unsigned char* tr = static_cast<const unsigned char*>(tail) + (tail_len - T::trailer_size);
    uint64_t pos = 0;
    if constexpr (T::trailer_has_pattern) {
        // Pattern before position, so that a file of another generation says so.
        if (word_at<T>(tr) != T::trailer_pattern) return VELK_TBL_ERR_PATTERN;
        pos = word_at<T>(tr + S::w);
        if (!velk_bo::fits(file_len - T::trailer_size, pos, S::ref)) return VELK_TBL_ERR_BOUNDS;
        if (word_at<T>(tr + 2 * S::w) != S::ref) return VELK_TBL_ERR_LENGTH;
    } else {
        pos = velk_bo::load_be32(tr);
        if (!velk_bo::fits(file_len - T::trailer_size, pos, S::ref)) return VELK_TBL_ERR_BOUNDS;
    }
    block buf(static_cast<unsigned char*>(velk_malloc(S::ref)));
    if (!buf) return VELK_TBL_ERR_ALLOC;
    if (!pread_full(fd, buf.get(), S::ref, pos)) return VELK_TBL_ERR_READ;
    if (word_at<T>(buf.get()) != T::ref_pattern) return VELK_TBL_ERR_PATTERN;
    if (word_at<T>(buf.get() + S::w) != S::ref) return VELK_TBL_ERR_LENGTH;
    convert_head<T>(buf.get(), 42);
    *out = reinterpret_cast<typename T::ref_table*>(buf.release());
    return 0;
}

// ---------------------------------------------------- event index table -----

// An entry of `n` bytes: its head and a whole number of event_info records.
template <class T>
bool eit_entry_ok(uint64_t n) {
    using S = sizes<T>;
    return n >= S::eit_entry_head && (n - S::eit_entry_head) % S::eit_info == 0;
}

// The table has no length field (its head is pattern and nevent_types): its
// extent is the head plus the entries, which chain by their own lengths.
// The entry heads are walked in the file before anything is allocated.
template <class T>
int read_eit_table(const table_spec& s, block* out, uint64_t* len) {
    using S = sizes<T>;
    unsigned char head[kMaxHead];
    if (!velk_bo::fits(s.file_len, s.pos, S::head)) return VELK_TBL_ERR_BOUNDS;
    if (!pread_full(s.fd, head, S::head, s.pos)) return VELK_TBL_ERR_READ;
    if (word_at<T>(head) != s.pattern) return VELK_TBL_ERR_PATTERN;
    const uint64_t ntypes = word_at<T>(head + S::w);
    if (ntypes > 32) return VELK_TBL_ERR_LENGTH;  // one entry per event type
    const uint64_t room = s.file_len - s.pos;
    uint64_t n = S::head;
    for (uint64_t i = 0; i < ntypes; ++i) {
        unsigned char eh[S::eit_entry_head];
        if (!velk_bo::fits(room, n, sizeof eh)) return VELK_TBL_ERR_BOUNDS;
        if (!pread_full(s.fd, eh, sizeof eh, s.pos + n)) return VELK_TBL_ERR_READ;
        const uint64_t l = word_at<T>(eh + sizeof eh - S::w);  // length is the head's last field
        if (!eit_entry_ok<T>(l)) return VELK_TBL_ERR_LENGTH;
        if (!velk_bo::fits(room, n, l)) return VELK_TBL_ERR_BOUNDS;
        n += l;
    }
    *len = n;
    return read_body(s, head, n, out);
}

// Checks the chain again on the bytes read (the file may have changed) and
// converts it.
template <class T>
int check_eit(unsigned char* p, uint64_t len) {
    using S = sizes<T>;
    const uint64_t ntypes = word_at<T>(p + S::w);
    uint64_t off = S::head;
    for (uint64_t i = 0; i < ntypes; ++i) {
        if (!velk_bo::fits(len, off, S::eit_entry_head)) return VELK_TBL_ERR_READ;
        const uint64_t n = word_at<T>(p + off + S::eit_entry_head - S::w);
        if (!eit_entry_ok<T>(n) || !velk_bo::fits(len, off, n)) return VELK_TBL_ERR_READ;
        velk_rec::convert(T::eit_head_runs, p + off, p + off);
        velk_rec::convert_array(T::eit_info_runs, p + off + S::eit_entry_head, p + off + S::eit_entry_head,
                                (n - S::eit_entry_head) / S::eit_info);
        off += n;
    }
    convert_head<T>(p, 2);
    return 0;
}

template <class T>
int read_eit(uint64_t file_len, const typename T::ref_table* ref, int fd, typename T::eit_table** out) {
    return load_with<T>(file_len, fd, ref, ref ? ref->eit_pos_ref : 0, T::eit_pattern, sizes<T>::head, 0,
                        read_eit_table<T>, check_eit<T>, out);
}

// ------------------------------------------ tables of fixed-size entries -----

// A whole number of entries after the head.
template <class T, size_t N>
int check_entries(unsigned char* p, uint64_t len, const run (&entry)[N]) {
    using S = sizes<T>;
    const uint64_t size = velk_rec::size_of(entry);
    if ((len - S::head) % size != 0) return VELK_TBL_ERR_LENGTH;
    velk_rec::convert_array(entry, p + S::head, p + S::head, (len - S::head) / size);
    convert_head<T>(p, 2);
    return 0;
}

template <class T>
int read_cdt(uint64_t file_len, const typename T::ref_table* ref, int fd, typename T::cdt_table** out) {
    auto check = [](unsigned char* p, uint64_t len) { return check_entries<T>(p, len, T::cdt_entry_runs); };
    return load_table<T>(file_len, fd, ref, ref ? ref->cdt_ref : 0, T::cdt_pattern, sizes<T>::head, 0, check,
                         out);
}

template <class T>
int read_eidt(uint64_t file_len, const typename T::ref_table* ref, int fd, typename T::eidt_table** out) {
    auto check = [](unsigned char* p, uint64_t len) { return check_entries<T>(p, len, T::eidt_entry_runs); };
    return load_table<T>(file_len, fd, ref, ref ? ref->eidt_ref : 0, T::eidt_pattern, sizes<T>::head, 0, check,
                         out);
}

template <class T>
uint64_t cdt_entries(const typename T::cdt_table* cdt) {
    using S = sizes<T>;
    return cdt->length < S::head ? 0 : (cdt->length - S::head) / S::cdt_entry;
}

// Exact match of `name` with the NUL-terminated name inside the field.
template <class T>
int find_channel(const typename T::cdt_table* cdt, const char* name, typename T::cdt_entry** entry) {
    if (cdt == nullptr || name == nullptr) return -1;
    const size_t nlen = std::strlen(name);
    const uint64_t n = std::min<uint64_t>(cdt_entries<T>(cdt), INT32_MAX);
    for (uint64_t i = 0; i < n; ++i) {
        const typename T::cdt_entry& e = cdt->channel_entry[i];
        const size_t field = sizeof e.chan_name;
        if (nlen > field || strnlen(e.chan_name, field) != nlen || std::memcmp(e.chan_name, name, nlen) != 0)
            continue;
        if (entry != nullptr) *entry = const_cast<typename T::cdt_entry*>(&e);
        return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------- XML description -----

// The text stays as stored; its termination is the loader's check.
template <class T>
int check_xcd(unsigned char* p, uint64_t) {
    convert_head<T>(p, 2);
    return 0;
}

template <class T>
int read_xcd(uint64_t file_len, const typename T::ref_table* ref, int fd, typename T::xcd_table** out) {
    return load_table<T>(file_len, fd, ref, ref ? ref->xcd_ref : 0, T::xcd_pattern, sizes<T>::head, 0,
                         check_xcd<T>, out);
}

}  // namespace velk_tbl
