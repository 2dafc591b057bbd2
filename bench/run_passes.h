// The three measurements of read_run, over the generation traits G:
//  - slicer_pass: the run read end to end through the slicer, as a caller
//    reads it (start, then get_data NEXT until the data are exhausted);
//  - serial_pass: the same channels read file after file through one channel
//    reader per channel, each with a single decoding worker (the members of
//    a device channel sharing one, as the slicer's do);
//  - bound_pass: the pure work, every block of every requested channel
//    decompressed and converted once on this thread, into reused buffers,
//    at the positions the writer recorded; a device block once for all its
//    requested members, as the library decodes it.
#pragma once

#include <pthread.h>
#include <zlib.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "byte_order.h"
#include "event_util.h"
#include "run_measure.h"
#include "run_setup.h"
#include "velk_daq_read_chan_t.h"
#include "velk_daq_slicer_t.h"
#include "velk_daq_unzip.h"
#include "velk_file_get_tables_t.h"
#include "velk_us.h"

namespace velk_bench {

struct pass_figures {
    double wall_s = 0;
    double cpu_s = 0;
    double caller_cpu_s = 0;  // CPU of the caller's thread: start, the walk, clean-up
    double first_s = 0;     // start to the first entry handed out
    double start_s = 0;     // the slicer's start alone
    double slow_s = 0;      // get_data calls above 1 ms: those that decode a file
    uint64_t slow_calls = 0;
    uint64_t events = 0;    // aligned events with at least one entry
    uint64_t empty = 0;     // aligned events without any entry
    uint64_t entries = 0;
    uint64_t bytes = 0;     // channel data delivered
    int end_status = 0;     // the result that ended the walk
    bool complete = false;  // every expected event came, then the end of data
    long rss_kb = 0;        // peak resident size
    long messages = 0;      // lines the library printed
    std::string first_message;
    std::vector<double> per_chan_s;  // serial pass: by requested channel, start to clean
};

struct bound_figures {
    double work_s = 0;              // one thread, all blocks once
    uint64_t blocks = 0;
    uint64_t bytes = 0;             // decoded (decompressed) channel data
    uint64_t failures = 0;          // blocks that did not decode
    // The same with a device block counted once for each requested member,
    // as the bound was counted before the library decoded it once.
    double work_every_s = 0;
    uint64_t bytes_every = 0;
    std::vector<double> per_chan_s;      // by requested channel (a member: its block's work)
    std::vector<uint64_t> per_chan_bytes;
};

// The first request of the same channel as request k (k itself for the
// first, or for a channel asked for once).
inline size_t first_of(const std::vector<requested_channel>& req, size_t k) {
    for (size_t j = 0; j < k; ++j)
        if (req[j].name == req[k].name) return j;
    return k;
}

// Channel data size of a decoded entry (0 for an entry without data).
template <class G>
uint64_t entry_bytes(const typename G::channel_entry* e) {
    const auto* h = reinterpret_cast<const typename G::chan_header*>(e->sbchdata[0].chhd);
    return h != nullptr && h->ldata > G::chan_header_size ? h->ldata - G::chan_header_size : 0;
}

template <class G>
std::vector<typename G::chan_param> chan_params(const std::vector<requested_channel>& req) {
    std::vector<typename G::chan_param> ps(req.size());
    for (size_t k = 0; k < req.size(); ++k) {
        std::memset(&ps[k], 0, sizeof ps[k]);
        std::snprintf(ps[k].name, sizeof ps[k].name, "%s", req[k].name.c_str());
        ps[k].subchan = req[k].subchan;
    }
    return ps;
}

// Starts `s` (a slicer or a reader, once rc is 0) and walks it with
// get_data NEXT until it answers nonzero, timing every call; `last` sees it
// before its clean_up. Fills every figure but `complete` and `rss_kb`.
template <class G, class S, class L>
pass_figures timed_walk(S& s, const prepared_run& run, int rc, L last) {
    pass_figures f;
    const clocks t0 = now_clocks();
    if (rc == 0) rc = s.start();
    double t = now_wall();
    f.start_s = t - t0.wall;
    std::vector<typename G::channel_entry*> res;
    // A source that stops advancing must not hang the benchmark.
    const uint64_t limit = 2 * run.expected_events + 1000;
    for (uint64_t calls = 0; rc == 0 && calls < limit; ++calls) {
        rc = s.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        const double t1 = now_wall();
        if (calls == 0) f.first_s = t1 - t0.wall;
        if (t1 - t > 1e-3) f.slow_s += t1 - t, ++f.slow_calls;
        t = t1;
        if (rc != 0) break;
        if (res.empty()) ++f.empty;
        else ++f.events;
        f.entries += res.size();
        for (const auto* e : res) f.bytes += entry_bytes<G>(e);
    }
    last(s, f);
    s.clean_up();
    const clocks t1 = now_clocks();
    f.wall_s = t1.wall - t0.wall;
    f.cpu_s = t1.cpu - t0.cpu;
    f.caller_cpu_s = t1.thread_cpu - t0.thread_cpu;
    f.end_status = rc;
    return f;
}

// ------------------------------------------------------------ slicer -----

template <class G>
int init_slicer(velk_daq_slicer_t<G>& s, const std::vector<std::string>& files,
                const std::vector<typename G::chan_param*>& chs) {
    if constexpr (G::is_legacy) return s.init(files, &chs, 0);
    else return s.init(&files, &chs, 0);
}

template <class G>
pass_figures slicer_pass(const prepared_run& run, const std::vector<requested_channel>& req, int synch, int debug) {
    std::vector<typename G::chan_param> params = chan_params<G>(req);
    std::vector<typename G::chan_param*> chs;
    for (auto& p : params) chs.push_back(&p);
    velk_daq_slicer_t<G> s;
    s.set_debug(debug);
    if constexpr (!G::is_legacy) s.set_by_time_fix(true);
    int rc = init_slicer(s, run.files, chs);
    if (rc == 0) rc = s.set_synch_mode(synch);
    // One event period per step, as a reader configured for the run would
    // set it. The legacy slicer takes only the seconds of a step and keeps
    // its 200 ms, so aligned on time it steps over every other event of a
    // 10 Hz run: read_run then reports the pass incomplete.
    typename G::time_id step{};
    step.event_number = 1;
    step.time = velk_us(int64_t(run.period_us)).stamp();
    if (rc == 0) rc = s.set_event_step(&step);
    pass_figures f = timed_walk<G>(s, run, rc, [](const velk_daq_slicer_t<G>&, pass_figures&) {});
    f.complete = f.end_status == VELK_DAQ_SLICER_OUT_OF_WINDOW && f.events == run.expected_events;
    return f;
}

// ------------------------------------------------------------ serial -----

// The members of one channel (one request, or a device channel's several):
// one reader each, the first decoding for all with its one worker.
template <class G>
void walk_channel(velk_file_get_tables_t<G>& t, const std::vector<const requested_channel*>& members,
                  const clocks& t0, pass_figures& f) {
    using entry_t = typename G::channel_entry;
    using reader_t = velk_daq_read_chan_t<G>;
    std::vector<std::unique_ptr<reader_t>> rds;
    for (const requested_channel* r : members) {
        rds.push_back(std::make_unique<reader_t>(&t, r->name.c_str(), r->subchan));
        rds.back()->set_number_of_threads(1);
        if (rds.size() > 1) rds.front()->carry(rds.back().get());
    }
    struct signal {
        pthread_mutex_t* mx = nullptr;
        pthread_cond_t* cond = nullptr;
        int* cnt = nullptr;
    };
    std::vector<signal> sig(rds.size());
    for (size_t k = 0; k < rds.size(); ++k) rds[k]->start(&sig[k].mx, &sig[k].cond, &sig[k].cnt);
    for (const signal& s : sig) {
        if (s.mx == nullptr) continue;  // every start signals the master once
        pthread_mutex_lock(s.mx);
        while (*s.cnt == 0) pthread_cond_wait(s.cond, s.mx);
        *s.cnt = 0;
        pthread_mutex_unlock(s.mx);
    }
    for (auto& rd : rds) {
        entry_t* e = nullptr;
        // Step by event number: the legacy reader has no by-time correction.
        for (int st = rd->get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST); st == 0;) {
            if (f.entries++ == 0) f.first_s = now_wall() - t0.wall;
            f.bytes += entry_bytes<G>(e);
            typename G::time_id id = e->event_id;
            st = rd->get_chan_data(&id, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        }
    }
    for (auto& rd : rds) {
        rd->clean_descr();
        rd->clean();
    }
}

template <class G>
pass_figures serial_pass(const prepared_run& run, const std::vector<requested_channel>& req) {
    std::vector<std::string> names;
    for (const requested_channel& r : req) names.push_back(r.name);
    pass_figures f;
    f.per_chan_s.assign(req.size(), 0.0);
    const clocks t0 = now_clocks();
    for (const std::string& path : run.files) {
        velk_file_get_tables_t<G> t(0);
        f.end_status = t.get_all_tables(path, 0, &names);
        for (size_t k = 0; k < req.size() && f.end_status == 0; ++k) {
            if (first_of(req, k) != k) continue;  // walked with its channel's first request
            std::vector<const requested_channel*> members;
            for (size_t j = k; j < req.size(); ++j)
                if (req[j].name == req[k].name) members.push_back(&req[j]);
            const double c0 = now_wall();
            walk_channel<G>(t, members, t0, f);
            const double share = (now_wall() - c0) / double(members.size());
            for (size_t j = k; j < req.size(); ++j)
                if (req[j].name == req[k].name) f.per_chan_s[j] += share;
        }
        t.clean_up();
        if (f.end_status != 0) break;
    }
    const clocks t1 = now_clocks();
    f.wall_s = t1.wall - t0.wall;
    f.cpu_s = t1.cpu - t0.cpu;
    f.complete = f.end_status == 0;
    return f;
}

// ------------------------------------------------------------- bound -----

// A whole file mapped read-only, its pages populated up front so that the
// pure work does not count page faults.
class mapped_file {
public:
    explicit mapped_file(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        const off_t n = lseek(fd, 0, SEEK_END);
        void* p = n > 0 ? mmap(nullptr, static_cast<size_t>(n), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0) : MAP_FAILED;
        close(fd);
        if (p == MAP_FAILED) return;
        base_ = static_cast<const unsigned char*>(p);
        size_ = static_cast<uint64_t>(n);
    }
    ~mapped_file() {
        if (base_ != nullptr) munmap(const_cast<unsigned char*>(base_), size_);
    }
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    const unsigned char* base() const { return base_; }
    uint64_t size() const { return size_; }

private:
    const unsigned char* base_ = nullptr;
    uint64_t size_ = 0;
};

// zlib's own single inflate, as make_zlib called it before libdeflate: the
// reference for the engine's speedup.
inline bool zlib_inflate(const void* src, int slen, void* dest, int* dlen) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return true;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    zs.avail_in = static_cast<uInt>(slen);
    zs.next_out = static_cast<Bytef*>(dest);
    zs.avail_out = static_cast<uInt>(*dlen);
    const int e = inflate(&zs, Z_NO_FLUSH);
    *dlen = static_cast<int>(zs.total_out);
    inflateEnd(&zs);
    return e != Z_STREAM_END;
}

// Decodes one block into `out` (grown as needed, never shrunk); returns the
// decoded data length, or -1 when the block does not decode. With
// `plain_zlib` zlib streams go through zlib itself.
template <class G>
int64_t decode_block(const mapped_file& m, const block_pos& b, std::vector<unsigned char>& out,
                     std::vector<unsigned char>& scratch, bool plain_zlib) {
    constexpr uint64_t H = G::chan_header_size;
    if (!velk_bo::fits(m.size(), b.chhd, H)) return -1;
    const unsigned char* c = m.base() + b.chhd;
    const uint32_t dtype = velk_bo::load_be32(c + H - 12);
    const uint32_t error = velk_bo::load_be32(c + H - 8);
    const uint32_t ldata = velk_bo::load_be32(c + H - 4);
    if ((error & VELK_CHAN_ZIP_FLAG) == 0) {
        if (ldata < H || !velk_bo::fits(m.size(), b.chhd, ldata)) return -1;
        if (out.size() < ldata - H) out.resize(ldata - H);
        const int64_t n = static_cast<int64_t>(ldata - H);
        return velk_convert_data(c + H, out.data(), dtype, n) == 0 ? n : -1;
    }
    if (!velk_bo::fits(m.size(), b.chhd + H, 12)) return -1;
    const uint32_t flags = velk_bo::load_be32(c + H);
    const uint32_t orig = velk_bo::load_be32(c + H + 4);
    const uint32_t zipp = velk_bo::load_be32(c + H + 8);
    if (orig == 0 || !velk_bo::fits(m.size(), b.chhd + H + 12, zipp)) return -1;
    if (out.size() < orig) out.resize(orig), scratch.resize(orig);
    int dlen = static_cast<int>(orig);
    const bool failed = (flags & 1) != 0 ? (plain_zlib ? zlib_inflate : make_zlib)(c + H + 12, static_cast<int>(zipp),
                                                                                       out.data(), &dlen)
                                         : make_lzo(c + H + 12, static_cast<int>(zipp), out.data(), &dlen,
                                                    scratch.data());
    if (failed || dlen != static_cast<int>(orig)) return -1;
    return velk_convert_data(out.data(), out.data(), dtype, orig) == 0 ? static_cast<int64_t>(orig) : -1;
}

template <class G>
bound_figures bound_pass(const prepared_run& run, const std::vector<requested_channel>& req, bool plain_zlib = false) {
    bound_figures b;
    b.per_chan_s.assign(req.size(), 0.0);
    b.per_chan_bytes.assign(req.size(), 0);
    std::vector<unsigned char> out, scratch;
    for (const file_blocks& fb : run.layout) {
        const mapped_file m(fb.path);
        for (size_t k = 0; k < req.size(); ++k) {
            const chan_blocks* cb = first_of(req, k) == k ? fb.channel(req[k].name) : nullptr;
            if (cb == nullptr) continue;
            uint64_t bytes = 0;
            const double t0 = now_wall();
            for (const block_pos& p : cb->blocks) {
                const int64_t n = decode_block<G>(m, p, out, scratch, plain_zlib);
                if (n < 0) ++b.failures;
                else bytes += static_cast<uint64_t>(n);
                ++b.blocks;
            }
            const double dt = now_wall() - t0;
            b.work_s += dt, b.bytes += bytes;
            for (size_t j = k; j < req.size(); ++j)  // each member of the block: its work
                if (req[j].name == req[k].name) b.per_chan_s[j] += dt, b.per_chan_bytes[j] += bytes;
        }
    }
    for (size_t k = 0; k < req.size(); ++k) b.work_every_s += b.per_chan_s[k], b.bytes_every += b.per_chan_bytes[k];
    return b;
}

// The same pure work on `threads` threads at once, each taking the next
// blocks of one list and decoding into buffers of its own: the cost the
// cores put on each other (shared caches, memory, clock) with no library in
// between. Its CPU against the one-thread work is the engine's floor.
template <class G>
parallel_work bound_pass_parallel(const prepared_run& run, const std::vector<requested_channel>& req, int threads) {
    struct task {
        const mapped_file* m;
        block_pos b;
    };
    std::vector<std::unique_ptr<mapped_file>> maps;
    std::vector<task> tasks;
    for (const file_blocks& fb : run.layout) {
        maps.push_back(std::make_unique<mapped_file>(fb.path));
        for (size_t k = 0; k < req.size(); ++k) {
            const chan_blocks* cb = first_of(req, k) == k ? fb.channel(req[k].name) : nullptr;
            if (cb == nullptr) continue;
            for (const block_pos& p : cb->blocks) tasks.push_back(task{maps.back().get(), p});
        }
    }
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> failures{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    constexpr size_t batch = 4;
    const auto worker = [&] {
        std::vector<unsigned char> out, scratch;
        ready.fetch_add(1);
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        uint64_t failed = 0;
        for (size_t i; (i = next.fetch_add(batch, std::memory_order_relaxed)) < tasks.size();)
            for (size_t k = i; k < std::min(tasks.size(), i + batch); ++k)
                if (decode_block<G>(*tasks[k].m, tasks[k].b, out, scratch, false) < 0) ++failed;
        failures += failed;
    };
    // The threads are made before the clock starts: the figure is the work.
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    while (ready.load() < threads - 1) std::this_thread::yield();
    const clocks t0 = now_clocks();
    go.store(true, std::memory_order_release);
    worker();
    for (std::thread& t : pool) t.join();
    const clocks t1 = now_clocks();
    return parallel_work{t1.wall - t0.wall, t1.cpu - t0.cpu, failures.load()};
}

}  // namespace velk_bench
