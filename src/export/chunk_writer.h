// The writer of whole chunks. HDF5's filter pipeline would compress every
// chunk on the calling thread; here the filters (shuffle, then deflate as a
// zlib stream, which HDF5's deflate filter reads) run on threads of the
// writer's own and the results go into the file with H5Dwrite_chunk, so the
// file is a plain filtered HDF5 file. The writes themselves run on one more
// thread when the HDF5 library is built thread-safe (Debian's is), so that
// the caller walks on while the bytes go out; otherwise on the caller's.
//
// Contract: one thread (the one that made the writer) calls every member. A
// dataset handed to put must stay open until drain has returned; the
// caller's own HDF5 calls meanwhile are serialised by the library's lock.
// The first failure is thrown (velk_h5::write_error) from the next put or
// drain; the writer is unusable afterwards.
#pragma once

#include <hdf5.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "byte_buffer.h"

namespace velk_export_detail {

struct filter_settings {
    int deflate_level = -1;  // -1: no deflate
    bool shuffle = false;
    bool any() const { return deflate_level >= 0 || shuffle; }
};

class chunk_writer {
public:
    // `threads`: at most this many filter threads, started as chunks find
    // every thread busy (0: the CPUs of the process's affinity mask).
    // `budget`: the bytes of chunks that may be in flight at once, raw until
    // filtered, then as filtered; at least one chunk always may. So the threads, each with its compressor's
    // state, grow only as far as the budget lets chunks run side by side.
    chunk_writer(const filter_settings& f, int threads, uint64_t budget);
    ~chunk_writer();
    chunk_writer(const chunk_writer&) = delete;
    chunk_writer& operator=(const chunk_writer&) = delete;

    void add_budget(uint64_t bytes);

    // A buffer of `bytes` bytes for a chunk: one given back before when
    // there is one (its pages already resident), else a new one.
    byte_buffer buffer(uint64_t bytes);

    // The chunk of `dataset` at `offset` (its first element's coordinates):
    // `bytes` raw bytes of elements of `elem_size` bytes. The dataset is
    // extended to `extent` (at least) before the chunk is written. Blocks
    // while over budget.
    void put(hid_t dataset, std::vector<hsize_t> offset, std::vector<hsize_t> extent, byte_buffer data,
             uint64_t bytes, unsigned elem_size);
    // Returns when every chunk handed in is written.
    void drain();
    // The threads end, chunks not yet written are dropped (an export given
    // up); before the datasets they write to close.
    void stop();

private:
    struct job {
        hid_t dataset;
        std::vector<hsize_t> offset, extent;
        byte_buffer in;
        uint64_t in_bytes;
        unsigned elem_size;
        byte_buffer out;
        uint64_t out_bytes = 0;
        uint64_t out_room = 0;
        uint64_t charge = 0;  // its bytes in the budget: raw until filtered, then filtered
        uint32_t filter_mask = 0;  // the filters not applied to it
        bool out_pooled = false;   // `out` is a buffer of the pool (else a block of the compressed size)
        std::string error;
    };
    void filter_loop();
    void write_loop();
    void filter(job& j, void* compressor, byte_buffer* scratch, uint64_t* scratch_room);
    void write(job& j);
    // Under `l` (on mx_): until a chunk is written, by the writer thread or
    // (without one) here.
    void wait_for_write(std::unique_lock<std::mutex>& l);
    // Under mx_: the job is done with, successfully or not.
    void retire(std::unique_ptr<job> j);
    void give_back(byte_buffer b, uint64_t bytes);
    void throw_failure();
    void start_thread(void (chunk_writer::*loop)());

    filter_settings filters_;
    size_t max_threads_ = 0;
    bool async_write_;
    std::mutex mx_;
    std::condition_variable filter_cv_, write_cv_, space_cv_;
    uint64_t budget_;
    uint64_t in_flight_ = 0;   // bytes of the chunks handed in and not yet written, as charged
    size_t pending_ = 0;       // chunks handed in and not yet written
    std::deque<std::unique_ptr<job>> to_filter_, to_write_;
    size_t idle_filters_ = 0;
    std::string failure_;
    bool stopping_ = false;
    std::multimap<uint64_t, byte_buffer> spare_;  // by size
    std::vector<std::thread> threads_;
};

// Reorders the bytes of n elements of `size` bytes as HDF5's shuffle filter
// does: first every element's first byte, then every second byte, ...
void shuffle_bytes(const unsigned char* in, unsigned char* out, uint64_t bytes, unsigned size);

}  // namespace velk_export_detail
