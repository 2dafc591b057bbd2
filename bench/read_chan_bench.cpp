// Decoding one channel with a channel reader: a file of 4000 events of one
// float32 spectrum (2048 samples, 8 KiB decoded per event), compressed with
// zlib or LZO, decoded by 1, 2, 4 and 10 workers. One iteration is a whole
// start (basket copy, workers, master signal) and clean; the counters give
// events and decoded megabytes per second of wall-clock time.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_dirs.h"
#include "velk_daq_read_chan_2024.h"
#include "velk_file_get_tables_2024.h"
#include "velk_writer.h"

namespace {

constexpr int kEvents = 4000;
constexpr int kSamples = 2048;

// One written file and its table set per compressor, made on first use.
class decode_file {
public:
    explicit decode_file(velk_test::compression comp) {
        velk_test::run_spec run;
        run.gen = velk_test::generation::g2024;
        run.dir = dir_.path();
        run.events_per_file = kEvents;
        run.channels.push_back(velk_test::make_channel("WAVE", VELK_BLOCK_SPECT_FLOAT, comp, 1, kSamples));
        std::vector<velk_test::file_layout> layouts;
        velk_test::write_run(run, &layouts);
        data_len_ = layouts.at(0).channels.at(0).data_len;
        const std::vector<std::string> names{run.channels.front().name};
        ok_ = tables_.get_all_tables(layouts.at(0).path, 0, &names) == 0;
    }
    ~decode_file() { tables_.clean_up(); }
    bool ok() const { return ok_; }
    velk_file_get_tables_2024& tables() { return tables_; }
    uint64_t data_len() const { return data_len_; }

private:
    velk_test::temp_dir dir_;
    velk_file_get_tables_2024 tables_;
    uint64_t data_len_ = 0;
    bool ok_ = false;
};

decode_file& file_for(velk_test::compression comp) {
    static std::map<velk_test::compression, std::unique_ptr<decode_file>> files;
    std::unique_ptr<decode_file>& f = files[comp];
    if (!f) f = std::make_unique<decode_file>(comp);
    return *f;
}

// Starts a reader with `workers` workers and waits for its master signal;
// false when the decode did not fill every entry.
bool decode_once(decode_file& f, int workers) {
    velk_daq_read_chan_2024 r(&f.tables(), "WAVE", -1);
    r.set_number_of_threads(workers);
    pthread_mutex_t* mx = nullptr;
    pthread_cond_t* cond = nullptr;
    int* cnt = nullptr;
    if (r.start(&mx, &cond, &cnt) != 0) return false;
    pthread_mutex_lock(mx);
    while (*cnt == 0) pthread_cond_wait(cond, mx);
    *cnt = 0;
    pthread_mutex_unlock(mx);
    const bool all = r.is_done() && r.out_total == kEvents;
    r.clean();
    return all;
}

void BM_decode_channel(benchmark::State& st) {
    const auto comp = st.range(0) == 0 ? velk_test::compression::zlib : velk_test::compression::lzo;
    const int workers = static_cast<int>(st.range(1));
    decode_file& f = file_for(comp);
    if (!f.ok()) {
        st.SkipWithError("the file could not be loaded");
        return;
    }
    for (auto _ : st) {
        if (!decode_once(f, workers)) {
            st.SkipWithError("the decode did not fill every entry");
            return;
        }
    }
    const double events = double(st.iterations()) * kEvents;
    st.counters["events"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
    st.counters["MB"] = benchmark::Counter(events * double(f.data_len()) / 1e6, benchmark::Counter::kIsRate);
    st.SetLabel(comp == velk_test::compression::zlib ? "zlib" : "lzo");
}

BENCHMARK(BM_decode_channel)
    ->ArgNames({"lzo", "workers"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 10}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
