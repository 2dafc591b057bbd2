// make_zlib (and zlib's own inflate, for comparison) and make_lzo on float
// waveform blocks of 16 KiB (one 4096-sample spectrum) and 512 KiB, stored
// as a DAQ file stores them (big-endian), and the float conversion that
// follows each decompression. The threaded runs decompress independent
// blocks, distinct in every thread, on every core: the functions share no
// state, so the throughput should grow with the threads.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "byte_order.h"
#include "event.h"
#include "event_util.h"
#include "velk_daq_unzip.h"

namespace {

using bytes = std::vector<unsigned char>;

// A digitiser trace: baseline, a damped oscillation after a trigger, white
// noise of a few ADC counts; 14-bit codes scaled to volts, as float32.
bytes waveform(size_t samples, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    // Each block its own trigger and ringing, as consecutive events have.
    const double trigger = 256.0 + (seed % 512), period = 30.0 + (seed % 17);
    bytes out(samples * 4);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i % 4096);
        const double pulse = t < trigger ? 0.0 : 3000.0 * std::exp(-(t - trigger) / 900.0) * std::sin((t - trigger) / period);
        const double code = std::round(8192.0 + pulse + noise(rng));
        const float volts = static_cast<float>(code * (2.0 / 16384.0) - 1.0);
        uint32_t w;
        std::memcpy(&w, &volts, 4);
        velk_bo::store_be32(&out[i * 4], w);
    }
    return out;
}

bytes zlib_block(const bytes& in) {
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    bytes out(n);
    compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
    out.resize(n);
    return out;
}

bytes lzo_block(const bytes& in) {
    lzo_init();
    bytes out(in.size() + in.size() / 16 + 67);
    bytes work(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = out.size();
    lzo1x_1_compress(in.data(), in.size(), out.data(), &n, work.data());
    out.resize(n);
    return out;
}

struct block_set {
    bytes raw, zlib, lzo;
};

block_set make_set(size_t size, unsigned seed) {
    block_set s;
    s.raw = waveform(size / 4, seed);
    s.zlib = zlib_block(s.raw);
    s.lzo = lzo_block(s.raw);
    return s;
}

// Each thread decodes blocks of its own, several in turn: one block decoded
// again and again lets the branch predictor learn it and overstates the speed
// on real data.
const std::vector<block_set>& blocks(size_t size, int thread) {
    static std::mutex mx;
    static std::map<std::pair<size_t, int>, std::vector<block_set>> sets;
    std::vector<block_set>* v;
    {
        std::lock_guard<std::mutex> l(mx);
        v = &sets[{size, thread}];
        if (!v->empty()) return *v;
    }
    const int n = size <= 16384 ? 32 : 8;
    std::vector<block_set> made;
    for (int k = 0; k < n; ++k) made.push_back(make_set(size, 12345u + unsigned(thread * 64 + k)));
    std::lock_guard<std::mutex> l(mx);
    if (v->empty()) *v = std::move(made);
    return *v;
}

size_t total(const std::vector<block_set>& v, bytes block_set::*which) {
    size_t n = 0;
    for (const block_set& b : v) n += (b.*which).size();
    return n;
}

void report(benchmark::State& st, size_t out, size_t in) {
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out));
    // Every thread reports the same ratio: average it, not the sum.
    st.counters["ratio"] = benchmark::Counter(static_cast<double>(out) / static_cast<double>(in),
                                              benchmark::Counter::kAvgThreads);
}

// zlib's own inflate, as make_zlib called it before it moved to libdeflate.
bool zlib_inflate(const bytes& in, bytes& dest) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = dest.data();
    zs.avail_out = static_cast<uInt>(dest.size());
    const int e = inflate(&zs, Z_NO_FLUSH);
    inflateEnd(&zs);
    return e != Z_STREAM_END;
}

template <bool Plain>
void BM_inflate(benchmark::State& st) {
    const auto& v = blocks(static_cast<size_t>(st.range(0)), st.thread_index());
    bytes dest(v[0].raw.size());
    size_t k = 0;
    for (auto _ : st) {
        const bytes& in = v[k++ % v.size()].zlib;
        int dlen = static_cast<int>(dest.size());
        const bool bad = Plain ? zlib_inflate(in, dest)
                               : make_zlib(in.data(), static_cast<int>(in.size()), dest.data(), &dlen);
        if (bad) st.SkipWithError("inflate");
        benchmark::DoNotOptimize(dest.data());
    }
    report(st, total(v, &block_set::raw), total(v, &block_set::zlib));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * dest.size()));
}
void BM_make_zlib(benchmark::State& st) { BM_inflate<false>(st); }
void BM_zlib_inflate(benchmark::State& st) { BM_inflate<true>(st); }

void BM_make_lzo(benchmark::State& st) {
    const auto& v = blocks(static_cast<size_t>(st.range(0)), st.thread_index());
    bytes dest(v[0].raw.size()), work(v[0].raw.size());
    size_t k = 0;
    for (auto _ : st) {
        const bytes& in = v[k++ % v.size()].lzo;
        int dlen = static_cast<int>(dest.size());
        if (make_lzo(in.data(), static_cast<int>(in.size()), dest.data(), &dlen, work.data()))
            st.SkipWithError("make_lzo");
        benchmark::DoNotOptimize(dest.data());
    }
    report(st, total(v, &block_set::raw), total(v, &block_set::lzo));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * dest.size()));
}

// The in-place conversion of the decompressed samples to host order.
void BM_convert_float(benchmark::State& st) {
    bytes data = blocks(static_cast<size_t>(st.range(0)), 0)[0].raw;
    for (auto _ : st) {
        velk_convert_data(data.data(), data.data(), VELK_BLOCK_SPECT_FLOAT, static_cast<int64_t>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * data.size()));
}

// The reference every decode is measured against.
void BM_memcpy(benchmark::State& st) {
    const bytes& raw = blocks(static_cast<size_t>(st.range(0)), 0)[0].raw;
    bytes dest(raw.size());
    for (auto _ : st) {
        std::memcpy(dest.data(), raw.data(), dest.size());
        benchmark::DoNotOptimize(dest.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * dest.size()));
}

// The CPUs this process may run on (taskset is honoured).
int cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&set));
}
const int cores = cpu_count();

// 1 thread and one per core; zlib also 2 and 4, the channel reader's pool
// for a waveform channel having 4 workers.
void zlib_threads(benchmark::internal::Benchmark* b) {
    for (int n : std::set<int>{1, 2, 4, cores}) b->Threads(n);
}
void lzo_threads(benchmark::internal::Benchmark* b) {
    for (int n : std::set<int>{1, cores}) b->Threads(n);
}

}  // namespace

BENCHMARK(BM_make_zlib)->Arg(16384)->Arg(524288)->Apply(zlib_threads)->UseRealTime();
BENCHMARK(BM_zlib_inflate)->Arg(16384)->Arg(524288)->Apply(zlib_threads)->UseRealTime();
BENCHMARK(BM_make_lzo)->Arg(16384)->Arg(524288)->Apply(lzo_threads)->UseRealTime();
BENCHMARK(BM_convert_float)->Arg(16384)->Arg(524288);
BENCHMARK(BM_memcpy)->Arg(16384)->Arg(524288);
