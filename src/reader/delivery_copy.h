// A slicer entry handed to its result entry: lent (the entry's record, its
// pointers still into the channel reader's blocks), and copied, the headers
// and the data into the result entry's own buffers and its pointers turned
// to them, before that channel reader is cleaned. The event's blocks are
// asked for first, so that their cache misses overlap.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "heap_tail.h"
#include "prefetch.h"
#include "velk_alloc.h"
#include "velk_daq_reader_t.h"

namespace velk_reader_detail {

// The blocks of an event and their header copies were written by decode
// threads a while ago and have left the caches: asking for all of them at
// once (every line of the three header copies, the start of the data) lets
// the memory fetch them side by side instead of one miss after another as
// each copy begins (the hardware prefetcher takes over within the data).
// Prefetches never fault, so the hint may reach past a short block.
template <class G, class E>
void prefetch_event(const std::vector<E*>& entries) {
    constexpr size_t data_start = 1024;
    for (const E* e : entries) {
        if (e == nullptr) continue;
        const auto& p = e->sbchdata[0];
        velk_prefetch_lines(p.evhd, sizeof(typename G::event_header));
        velk_prefetch_lines(p.sbhd, sizeof(typename G::serv_block_head));
        velk_prefetch_lines(p.chhd, sizeof(typename G::chan_header));
        velk_prefetch_lines(p.data, data_start);
    }
}

// A record of a few hundred bytes (the header copies, the entry). gcc makes
// `rep movsq` of a memcpy of that size, which waits for each cold source
// line in turn; plain vector moves let the loads overlap.
template <size_t N>
inline void copy_record(void* dst, const void* src) {
#if defined(__SSE2__)
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    size_t i = 0;
#pragma GCC unroll 32
    for (; i + 16 <= N; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i < N) memcpy(d + i, s + i, N - i);
#else
    memcpy(dst, src, N);
#endif
}

// e's record into r, its blocks where they are: a block of the slicer lives
// until its channel reader is cleaned, and the reader copies it before then
// (copy_into) when r still points to it.
template <class G>
void lend_into(typename velk_reader_result_of<G>::type* r, const typename G::channel_entry* e) {
    static_assert(std::is_trivially_copyable_v<typename G::channel_entry>, "entries are plain records");
    copy_record<sizeof r->res>(&r->res, e);
    r->updated = 1;
}

// Copies e (whose channel header h holds at least itself) into r; false,
// with r as it was, when its data buffer cannot take the block.
template <class G>
bool copy_into(typename velk_reader_result_of<G>::type* r, const typename G::channel_entry* e,
               const typename G::chan_header* h) {
    using chan_header_t = typename G::chan_header;
    constexpr uint32_t hs = sizeof(chan_header_t);
    const uint32_t need = h->ldata;
    // The buffer grows (to exactly the block) only for a block longer than
    // the one it holds; a shorter one reuses it, its bytes behind ldata
    // unreadable under AddressSanitizer as they would be past a block of
    // its length.
    if (r->data == nullptr || r->data->ldata < need) {
        velk_heap_tail_whole(r->data);
        void* grown = velk_realloc(r->data, need);
        if (grown == nullptr) return false;  // the old buffer stays with the entry
        r->data = static_cast<chan_header_t*>(grown);
    }
    velk_heap_tail_unused(r->data, need);
    const auto& p = e->sbchdata[0];
    copy_record<sizeof r->evhd>(&r->evhd, reinterpret_cast<const void*>(p.evhd));
    copy_record<sizeof r->sbhd>(&r->sbhd, reinterpret_cast<const void*>(p.sbhd));
    copy_record<hs>(r->data, h);
    if (need > hs) memcpy(reinterpret_cast<unsigned char*>(r->data) + hs, reinterpret_cast<const void*>(p.data), need - hs);
    copy_record<sizeof r->res>(&r->res, e);
    auto& q = r->res.sbchdata[0];
    q.evhd = reinterpret_cast<uint64_t>(&r->evhd);
    q.sbhd = reinterpret_cast<uint64_t>(&r->sbhd);
    q.chhd = reinterpret_cast<uint64_t>(r->data);
    q.data = reinterpret_cast<uint64_t>(reinterpret_cast<unsigned char*>(r->data) + hs);
    return true;
}

}  // namespace velk_reader_detail
