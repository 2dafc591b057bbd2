#include "chunk_writer.h"

#include <libdeflate.h>
#include <sched.h>

#include <cstring>

#include "h5_handle.h"

// The direct chunk write came into the C library in 1.10.3; before, only
// the high-level library had it.
#if !H5_VERSION_GE(1, 10, 3)
#include <H5DOpublic.h>
#define H5Dwrite_chunk H5DOwrite_chunk
#endif

namespace velk_export_detail {

namespace {

int affinity_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

struct compressor_deleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

#ifdef H5_HAVE_THREADSAFE
constexpr bool thread_safe_hdf5 = true;
#else
constexpr bool thread_safe_hdf5 = false;
#endif

}  // namespace

void shuffle_bytes(const unsigned char* in, unsigned char* out, uint64_t bytes, unsigned size) {
    const uint64_t n = bytes / size;
    for (unsigned b = 0; b < size; ++b) {
        unsigned char* dst = out + b * n;
        const unsigned char* src = in + b;
        for (uint64_t i = 0; i < n; ++i) dst[i] = src[i * size];
    }
    // A tail shorter than one element stays where it was, as HDF5 leaves it.
    std::memcpy(out + n * size, in + n * size, bytes - n * size);
}

chunk_writer::chunk_writer(const filter_settings& f, int threads, uint64_t budget)
    : filters_(f), async_write_(thread_safe_hdf5), budget_(budget) {
    if (filters_.any()) max_threads_ = size_t(threads > 0 ? threads : affinity_cpus());
    if (async_write_) start_thread(&chunk_writer::write_loop);
}

chunk_writer::~chunk_writer() { stop(); }

void chunk_writer::stop() {
    {
        std::lock_guard<std::mutex> l(mx_);
        stopping_ = true;
    }
    filter_cv_.notify_all();
    write_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void chunk_writer::start_thread(void (chunk_writer::*loop)()) {
    threads_.emplace_back([this, loop] {
        // Each thread has its own error stack: the exporter's message says
        // what failed.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        (this->*loop)();
    });
}

void chunk_writer::add_budget(uint64_t bytes) {
    std::lock_guard<std::mutex> l(mx_);
    budget_ += bytes;
}

byte_buffer chunk_writer::buffer(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> l(mx_);
        const auto it = spare_.find(bytes);
        if (it != spare_.end()) {
            byte_buffer b = std::move(it->second);
            spare_.erase(it);
            return b;
        }
    }
    return allocate_bytes(bytes);
}

void chunk_writer::give_back(byte_buffer b, uint64_t bytes) {
    if (b) spare_.emplace(bytes, std::move(b));
}

void chunk_writer::throw_failure() {
    std::string f;
    {
        std::lock_guard<std::mutex> l(mx_);
        f = failure_;
    }
    if (!f.empty()) throw velk_h5::write_error(f);
}

void chunk_writer::put(hid_t dataset, std::vector<hsize_t> offset, std::vector<hsize_t> extent, byte_buffer data,
                       uint64_t bytes, unsigned elem_size) {
    auto j = std::make_unique<job>();
    j->dataset = dataset;
    j->offset = std::move(offset);
    j->extent = std::move(extent);
    j->in = std::move(data);
    j->in_bytes = bytes;
    j->elem_size = elem_size;
    if (max_threads_ == 0 && !async_write_) {
        // Nothing to filter and no writer thread: straight into the file.
        write(*j);
        std::lock_guard<std::mutex> l(mx_);
        give_back(std::move(j->in), bytes);
        return;
    }
    std::unique_lock<std::mutex> l(mx_);
    while (failure_.empty() && pending_ > 0 && in_flight_ + bytes > budget_) wait_for_write(l);
    if (!failure_.empty()) {
        l.unlock();
        throw_failure();
    }
    j->charge = bytes;
    in_flight_ += bytes;
    ++pending_;
    if (max_threads_ == 0) {
        to_write_.push_back(std::move(j));
        write_cv_.notify_one();
        return;
    }
    to_filter_.push_back(std::move(j));
    // A thread more only for a chunk no waiting thread will take: so there
    // are never more threads than chunks filtered at once, which the budget
    // bounds.
    const size_t filters = threads_.size() - (async_write_ ? 1 : 0);
    const bool more = to_filter_.size() > idle_filters_ && filters < max_threads_;
    l.unlock();
    if (more) start_thread(&chunk_writer::filter_loop);
    else filter_cv_.notify_one();
}

void chunk_writer::drain() {
    std::unique_lock<std::mutex> l(mx_);
    while (failure_.empty() && pending_ > 0) wait_for_write(l);
    l.unlock();
    throw_failure();
}

void chunk_writer::wait_for_write(std::unique_lock<std::mutex>& l) {
    if (async_write_) {
        space_cv_.wait(l);
        return;
    }
    write_cv_.wait(l, [this] { return !to_write_.empty(); });
    std::unique_ptr<job> w = std::move(to_write_.front());
    to_write_.pop_front();
    l.unlock();
    write(*w);
    l.lock();
    retire(std::move(w));
}

void chunk_writer::retire(std::unique_ptr<job> j) {
    if (!j->error.empty() && failure_.empty()) failure_ = j->error;
    in_flight_ -= j->charge;
    --pending_;
    give_back(std::move(j->in), j->in_bytes);
    if (j->out_pooled) give_back(std::move(j->out), j->out_room);
    space_cv_.notify_all();
}

// The writing thread's part: the extent first, then the chunk as it is.
void chunk_writer::write(job& j) {
    if (!j.error.empty()) return;
    try {
        // Chunks may come out of order: the extent only ever grows.
        velk_h5::handle space(H5Dget_space(j.dataset), "a dataset's space");
        std::vector<hsize_t> dims(j.extent.size());
        velk_h5::check(H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr), "a dataset's extent");
        if (dims.front() < j.extent.front())
            velk_h5::check(H5Dset_extent(j.dataset, j.extent.data()), "extending a dataset");
        const unsigned char* bytes = j.out ? j.out.get() : j.in.get();
        const uint64_t n = j.out ? j.out_bytes : j.in_bytes;
        velk_h5::check(H5Dwrite_chunk(j.dataset, H5P_DEFAULT, j.filter_mask, j.offset.data(), size_t(n), bytes),
                       "writing a chunk");
    } catch (const velk_h5::write_error& e) {
        j.error = e.what();
    }
}

void chunk_writer::write_loop() {
    std::unique_lock<std::mutex> l(mx_);
    for (;;) {
        write_cv_.wait(l, [this] { return stopping_ || !to_write_.empty(); });
        if (stopping_) return;  // after drain, or after a failure: the rest is not wanted
        std::unique_ptr<job> j = std::move(to_write_.front());
        to_write_.pop_front();
        l.unlock();
        write(*j);
        l.lock();
        retire(std::move(j));
    }
}

// Each filter thread compresses into a buffer of its own, whose pages
// become resident only as far as its chunks' compressed bytes reach; what
// then waits for the writer is those bytes alone, in a block of their own
// size, the chunk's buffer going back to the pool at once. A chunk that
// deflate would not shrink is stored as it is, its filter mask saying so
// (HDF5 declares the deflate filter optional, and does the same itself).
void chunk_writer::filter(job& j, void* compressor, byte_buffer* scratch, uint64_t* scratch_room) {
    const bool shuffle = filters_.shuffle && j.elem_size > 1;  // one-byte elements shuffle to themselves
    j.out_room = j.out_bytes = j.in_bytes;
    j.out_pooled = true;
    if (shuffle) {
        byte_buffer shuffled = buffer(j.in_bytes);
        shuffle_bytes(j.in.get(), shuffled.get(), j.in_bytes, j.elem_size);
        std::swap(j.in, shuffled);
        std::lock_guard<std::mutex> l(mx_);
        give_back(std::move(shuffled), j.in_bytes);  // the raw bytes
    }
    if (filters_.deflate_level >= 0) {
        auto* c = static_cast<libdeflate_compressor*>(compressor);
        const uint64_t bound = libdeflate_zlib_compress_bound(c, j.in_bytes);
        if (*scratch_room < bound) *scratch = allocate_bytes(bound), *scratch_room = bound;
        const size_t n = libdeflate_zlib_compress(c, j.in.get(), j.in_bytes, scratch->get(), bound);
        if (n > 0 && n < j.in_bytes) {
            j.out = allocate_bytes(n);
            std::memcpy(j.out.get(), scratch->get(), n);
            j.out_bytes = j.out_room = n;
            j.out_pooled = false;
            return;  // j.in goes back to the pool with the caller
        }
        j.filter_mask = filters_.shuffle ? 2u : 1u;  // deflate's place in the pipeline
    }
    j.out = std::move(j.in);
}

void chunk_writer::filter_loop() {
    std::unique_ptr<libdeflate_compressor, compressor_deleter> c(
        filters_.deflate_level >= 0 ? libdeflate_alloc_compressor(filters_.deflate_level) : nullptr);
    byte_buffer scratch;
    uint64_t scratch_room = 0;
    std::unique_lock<std::mutex> l(mx_);
    for (;;) {
        ++idle_filters_;
        filter_cv_.wait(l, [this] { return stopping_ || !to_filter_.empty(); });
        --idle_filters_;
        if (stopping_) return;
        std::unique_ptr<job> j = std::move(to_filter_.front());
        to_filter_.pop_front();
        l.unlock();
        if (filters_.deflate_level >= 0 && !c) {
            j->error = "no compressor for deflate level " + std::to_string(filters_.deflate_level);
        } else {
            try {
                filter(*j, c.get(), &scratch, &scratch_room);
            } catch (const std::bad_alloc&) {
                j->error = "out of memory while compressing a chunk";
            }
        }
        l.lock();
        // The raw bytes are done with (their buffer serves the next chunk);
        // what waits for the writer is the filtered bytes. A failed job goes
        // to the writer too, which passes its failure on.
        give_back(std::move(j->in), j->in_bytes);
        in_flight_ = in_flight_ - j->charge + j->out_bytes;
        j->charge = j->out_bytes;
        to_write_.push_back(std::move(j));
        write_cv_.notify_one();
        space_cv_.notify_all();
    }
}

}  // namespace velk_export_detail
