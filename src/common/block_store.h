// Memory for decoded blocks. A reader's blocks all live until its clean, so
// they are carved from large chunks instead of being allocated one by one,
// and at clean the chunks go back to a cache for the process instead of to
// the system: the next file's blocks reuse pages already touched, where fresh
// ones would be zeroed by the kernel on first touch and unmapped again.
//
// velk_block_store: one per reader, safe from its workers at once.
// velk_block_slab: one per worker, a run of a chunk that the worker carves
// without a lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// Under AddressSanitizer every block is a heap block of its own, so that the
// sanitizer bounds each one (carved blocks would share one chunk's bounds).
#if defined(__SANITIZE_ADDRESS__)
#define VELK_BLOCKS_ONE_BY_ONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_BLOCKS_ONE_BY_ONE 1
#endif
#endif

// Memory taken out of a store (take_out): it outlives the store's
// release_all and goes back (to the cache, or freed) when the hold is
// dropped. Move-only.
class velk_block_hold {
public:
    velk_block_hold() = default;
    velk_block_hold(velk_block_hold&& o) noexcept : base_(o.base_), size_(o.size_), single_(o.single_) {
        o.base_ = nullptr;
    }
    velk_block_hold& operator=(velk_block_hold&& o) noexcept;
    velk_block_hold(const velk_block_hold&) = delete;
    velk_block_hold& operator=(const velk_block_hold&) = delete;
    ~velk_block_hold() { drop(); }
    explicit operator bool() const { return base_ != nullptr; }
    bool contains(const void* p) const {
        const auto* q = static_cast<const unsigned char*>(p);
        return base_ != nullptr && q >= base_ && q < base_ + size_;
    }

private:
    friend class velk_block_store;
    velk_block_hold(unsigned char* base, size_t size, bool single) : base_(base), size_(size), single_(single) {}
    void drop();
    unsigned char* base_ = nullptr;
    size_t size_ = 0;
    bool single_ = false;
};

class velk_block_store {
public:
    velk_block_store() = default;
    velk_block_store(const velk_block_store&) = delete;
    velk_block_store& operator=(const velk_block_store&) = delete;
    ~velk_block_store() { release_all(); }

    // A run of at least `n` bytes for a worker (a chunk of its own for a
    // block larger than a chunk's quarter); null when no memory is left.
    unsigned char* take_run(size_t n, size_t want, size_t* got);
    // A block of its own (VELK_BLOCKS_ONE_BY_ONE), freed by release_all.
    void* take_single(size_t n);
    // Every chunk back to the cache; blocks handed out are gone. Only once no
    // worker carves any more.
    void release_all();
    // The chunk (or block of its own) holding p, out of the store: what it
    // holds stays where it is after release_all. Empty when p is not in the
    // store. The store carves no more from a chunk taken out.
    velk_block_hold take_out(const void* p);

#ifdef VELK_BLOCKS_ONE_BY_ONE
    static constexpr bool one_by_one = true;
#else
    static constexpr bool one_by_one = false;
#endif

    // Small enough that a channel of small blocks holds little beyond its
    // data, large enough that a worker takes the store's lock once per
    // several blocks.
    static constexpr size_t chunk_size = size_t(256) << 10;

private:
    struct chunk {
        unsigned char* base;
        size_t size;
    };
    std::mutex mx_;
    std::vector<chunk> chunks_;
    std::vector<chunk> singles_;
    unsigned char* cur_ = nullptr;  // the rest of the last shared chunk
    size_t left_ = 0;
};

class velk_block_slab {
public:
    explicit velk_block_slab(velk_block_store& s) : store_(s) {}
    // n bytes, 16-byte aligned, until the store's release_all; null when no
    // memory is left.
    void* alloc(size_t n);
    // As alloc, zero-filled.
    void* zalloc(size_t n);

private:
    velk_block_store& store_;
    unsigned char* p_ = nullptr;
    size_t left_ = 0;
};

// The chunks kept for reuse: the process's cache.
namespace velk_chunk_cache {
// A chunk of at least *size bytes (a multiple of the page size), a kept one
// of up to twice the size before a new one; *size receives its size. Null
// on failure.
unsigned char* take(size_t* size);
// Keeps the chunk for reuse, or unmaps it once the cache holds its bound.
void give(unsigned char* p, size_t size);
// Bytes the cache holds now (for the benchmarks).
size_t held();
}  // namespace velk_chunk_cache
