// Chunked memory for decoded blocks and the process's chunk cache.
#include "block_store.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "velk_alloc.h"

namespace {

constexpr size_t align = 16;
constexpr size_t page = 4096;
// The cache keeps at most this much: about two files' worth of decoded
// channels of a large run, beyond which memory goes back to the system.
constexpr size_t cache_bound = size_t(512) << 20;

size_t round_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

struct cache_state {
    std::mutex mx;
    std::multimap<size_t, unsigned char*> free;  // by size
    size_t held = 0;
};

cache_state* current_cache = nullptr;

// A child of fork starts with an empty cache: a parent thread may have held
// the lock, and the parent's chunks stay mapped (copy-on-write) unused.
void fresh_cache_in_child() { current_cache = new cache_state; }

cache_state& cache() {
    static const bool made = [] {
        current_cache = new cache_state;  // outlives every reader at exit
        pthread_atfork(nullptr, nullptr, &fresh_cache_in_child);
        return true;
    }();
    (void)made;
    return *current_cache;
}

}  // namespace

namespace velk_chunk_cache {

unsigned char* take(size_t* size) {
    if (velk_alloc_refused()) return nullptr;
    cache_state& c = cache();
    {
        std::lock_guard<std::mutex> l(c.mx);
        auto it = c.free.lower_bound(*size);  // a kept chunk up to twice the size will do
        if (it != c.free.end() && it->first / 2 <= *size) {
            unsigned char* p = it->second;
            *size = it->first;
            c.free.erase(it);
            c.held -= *size;
            return p;
        }
    }
    void* p = mmap(nullptr, *size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void give(unsigned char* p, size_t size) {
    cache_state& c = cache();
    {
        std::lock_guard<std::mutex> l(c.mx);
        if (c.held + size <= cache_bound) {
            c.free.emplace(size, p);
            c.held += size;
            return;
        }
    }
    munmap(p, size);
}

size_t held() {
    cache_state& c = cache();
    std::lock_guard<std::mutex> l(c.mx);
    return c.held;
}

}  // namespace velk_chunk_cache

unsigned char* velk_block_store::take_run(size_t n, size_t want, size_t* got) {
    std::lock_guard<std::mutex> l(mx_);
    if (n > chunk_size / 4) {  // a large block gets a chunk of its own
        size_t size = round_up(n, page);
        unsigned char* p = velk_chunk_cache::take(&size);
        if (p == nullptr) return nullptr;
        chunks_.push_back(chunk{p, size});
        *got = size;
        return p;
    }
    want = std::max(n, std::min(want, chunk_size));
    if (left_ < n) {
        size_t size = chunk_size;
        unsigned char* p = velk_chunk_cache::take(&size);
        if (p == nullptr) return nullptr;
        chunks_.push_back(chunk{p, size});
        cur_ = p;
        left_ = size;
    }
    const size_t run = std::min(left_, round_up(want, align));
    unsigned char* p = cur_;
    cur_ += run;
    left_ -= run;
    *got = run;
    return p;
}

void* velk_block_store::take_single(size_t n) {
    void* p = velk_malloc(n);
    if (p == nullptr) return nullptr;
    std::lock_guard<std::mutex> l(mx_);
    singles_.push_back(chunk{static_cast<unsigned char*>(p), n});
    return p;
}

void velk_block_store::release_all() {
    std::lock_guard<std::mutex> l(mx_);
    for (const chunk& c : singles_) std::free(c.base);
    singles_.clear();
    for (const chunk& c : chunks_) velk_chunk_cache::give(c.base, c.size);
    chunks_.clear();
    cur_ = nullptr;
    left_ = 0;
}

velk_block_hold velk_block_store::take_out(const void* p) {
    const auto* q = static_cast<const unsigned char*>(p);
    const auto inside = [q](const chunk& c) { return q >= c.base && q < c.base + c.size; };
    std::lock_guard<std::mutex> l(mx_);
    for (std::vector<chunk>* list : {&chunks_, &singles_}) {
        auto it = std::find_if(list->begin(), list->end(), inside);
        if (it == list->end()) continue;
        const chunk c = *it;
        list->erase(it);
        if (cur_ != nullptr && cur_ >= c.base && cur_ <= c.base + c.size) {
            cur_ = nullptr;
            left_ = 0;
        }
        return velk_block_hold(c.base, c.size, list == &singles_);
    }
    return velk_block_hold();
}

velk_block_hold& velk_block_hold::operator=(velk_block_hold&& o) noexcept {
    if (this != &o) {
        drop();
        base_ = o.base_;
        size_ = o.size_;
        single_ = o.single_;
        o.base_ = nullptr;
    }
    return *this;
}

void velk_block_hold::drop() {
    if (base_ == nullptr) return;
    if (single_)
        std::free(base_);
    else
        velk_chunk_cache::give(base_, size_);
    base_ = nullptr;
}

void* velk_block_slab::alloc(size_t n) {
    if (velk_block_store::one_by_one) return store_.take_single(n);
    n = round_up(std::max<size_t>(n, 1), align);
    if (n > left_) {
        // Room for a few blocks of this size, so that the store's lock is
        // taken once per several events.
        size_t got = 0;
        unsigned char* p = store_.take_run(n, std::max<size_t>(16 << 10, 4 * n), &got);
        if (p == nullptr) return nullptr;
        if (n > velk_block_store::chunk_size / 4) return p;  // its own chunk; the run stays
        p_ = p;
        left_ = got;
    }
    void* r = p_;
    p_ += n;
    left_ -= n;
    return r;
}

void* velk_block_slab::zalloc(size_t n) {
    void* p = alloc(n);
    if (p != nullptr) std::memset(p, 0, n);
    return p;
}
