// Decoded-block memory: blocks carved by several workers at once are
// aligned and disjoint and keep their bytes until the store is released;
// released chunks are reused, zero-filled where asked, by the next store.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "block_store.h"

namespace {

struct carved {
    unsigned char* p;
    size_t n;
    unsigned char fill;
};

// Sizes from one byte to blocks that get a chunk of their own.
const size_t sizes[] = {1, 17, 100, 4096, 16384 + 44, 70000, 300000};

std::vector<carved> carve(velk_block_store& store, unsigned char fill, int rounds) {
    velk_block_slab slab(store);
    std::vector<carved> out;
    for (int r = 0; r < rounds; ++r)
        for (size_t n : sizes) {
            auto* p = static_cast<unsigned char*>(r % 2 == 0 ? slab.alloc(n) : slab.zalloc(n));
            if (p == nullptr) return out;
            if (r % 2 == 1)
                for (size_t k = 0; k < n; ++k)
                    if (p[k] != 0) return out;  // a zalloc block that is not zero ends the list early
            std::memset(p, fill, n);
            out.push_back(carved{p, n, fill});
        }
    return out;
}

TEST(BlockStore, WorkersCarveDisjointBlocksThatStayUntilRelease) {
    for (int pass = 0; pass < 2; ++pass) {  // the second pass on the first one's chunks
        SCOPED_TRACE(pass);
        velk_block_store store;
        std::vector<std::vector<carved>> got(6);
        std::vector<std::thread> workers;
        for (size_t t = 0; t < got.size(); ++t)
            workers.emplace_back([&, t] { got[t] = carve(store, static_cast<unsigned char>(t + 1), 20); });
        for (std::thread& w : workers) w.join();
        for (const auto& list : got) {
            ASSERT_EQ(list.size(), 20 * std::size(sizes));
            for (const carved& c : list) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(c.p) % 16, 0u);
                for (size_t k = 0; k < c.n; ++k)
                    ASSERT_EQ(c.p[k], c.fill) << "a block overwritten by another";
            }
        }
        store.release_all();
        if (!velk_block_store::one_by_one) {
            EXPECT_GT(velk_chunk_cache::held(), 0u);
        }
    }
}

TEST(BlockStore, ReleasedChunksAreTakenBeforeNewOnes) {
    if (velk_block_store::one_by_one) GTEST_SKIP() << "blocks one by one under AddressSanitizer";
    velk_block_store a;
    carve(a, 7, 4);
    a.release_all();
    const size_t kept = velk_chunk_cache::held();
    ASSERT_GT(kept, 0u);
    velk_block_store b;
    carve(b, 9, 4);
    EXPECT_LT(velk_chunk_cache::held(), kept);
    b.release_all();
    EXPECT_EQ(velk_chunk_cache::held(), kept);
}

}  // namespace

namespace {

// A block's memory taken out of the store keeps its bytes after the store
// is released, and the store carves nothing more into it; a pointer the
// store never gave takes nothing out.
TEST(BlockStore, MemoryTakenOutOutlivesTheRelease) {
    velk_block_store store;
    std::vector<carved> list = carve(store, 5, 2);
    ASSERT_EQ(list.size(), 2 * std::size(sizes));
    std::vector<velk_block_hold> holds;
    for (const carved& c : {list.front(), list.back()}) {
        holds.push_back(store.take_out(c.p + c.n - 1));
        ASSERT_TRUE(holds.back());
        EXPECT_TRUE(holds.back().contains(c.p));
    }
    int outside = 0;
    EXPECT_FALSE(store.take_out(&outside));
    EXPECT_FALSE(store.take_out(list.front().p)) << "taken out once";
    velk_block_slab slab(store);
    for (size_t n : sizes) {
        auto* p = static_cast<unsigned char*>(slab.alloc(n));
        ASSERT_NE(p, nullptr);
        for (const velk_block_hold& h : holds) EXPECT_FALSE(h.contains(p)) << n;
    }
    store.release_all();
    for (const carved& c : {list.front(), list.back()})
        for (size_t k = 0; k < c.n; ++k) ASSERT_EQ(c.p[k], c.fill);
    holds.clear();  // back to the cache (or freed) here
}

}  // namespace
