// get_chan_data walks over 10000 decoded entries: a file of 10000 events of
// one small channel, one reader started once, then walks from FIRST to the
// end with NEXT, the way the slicer steps a channel: by event number (NEXT
// with the entry's identifier) and by time (NEXT with the time only, the
// step equal to the event period, as the slicer's time mode asks).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <memory>
#include <string>

#include "test_dirs.h"
#include "velk_daq_read_chan_t.h"
#include "velk_us.h"
#include "velk_writer.h"

namespace {

constexpr int kEvents = 10000;

// The written file, its table set and one started reader of generation G.
template <class G>
class walk_fixture {
public:
    walk_fixture() {
        velk_test::run_spec run;
        run.gen = G::is_legacy ? velk_test::generation::legacy : velk_test::generation::g2024;
        run.dir = dir_.path();
        run.events_per_file = kEvents;
        velk_test::channel_spec c;
        c.name = "SMALL";
        run.channels.push_back(c);
        period_us_ = run.period_us;
        const std::string path = velk_test::write_run(run).at(0);
        const std::vector<std::string> names{c.name};
        ok_ = tables_.get_all_tables(path, 0, &names) == 0;
        if (!ok_) return;
        reader_ = std::make_unique<velk_daq_read_chan_t<G>>(&tables_, "SMALL", -1);
        pthread_mutex_t* mx = nullptr;
        pthread_cond_t* cond = nullptr;
        int* cnt = nullptr;
        ok_ = reader_->start(&mx, &cond, &cnt) == 0 && reader_->out_total == kEvents;
        if (mx == nullptr) {
            ok_ = false;
            return;
        }
        pthread_mutex_lock(mx);
        while (*cnt == 0) pthread_cond_wait(cond, mx);
        *cnt = 0;
        pthread_mutex_unlock(mx);
    }
    ~walk_fixture() {
        if (reader_) reader_->clean_descr(), reader_->clean();
        tables_.clean_up();
    }
    bool ok() const { return ok_; }
    velk_daq_read_chan_t<G>& reader() { return *reader_; }
    uint64_t period_us() const { return period_us_; }

private:
    velk_test::temp_dir dir_;
    velk_file_get_tables_t<G> tables_;
    std::unique_ptr<velk_daq_read_chan_t<G>> reader_;
    uint64_t period_us_ = 0;
    bool ok_ = false;
};

template <class G>
walk_fixture<G>& fixture() {
    static walk_fixture<G> f;
    return f;
}

void finish(benchmark::State& st, int steps) {
    if (steps != kEvents) st.SkipWithError("the walk did not visit every entry");
    st.SetItemsProcessed(st.iterations() * kEvents);
}

template <class G>
void BM_next_by_number(benchmark::State& st) {
    walk_fixture<G>& f = fixture<G>();
    if (!f.ok()) return st.SkipWithError("no reader");
    int steps = 0;
    for (auto _ : st) {
        typename G::channel_entry* e = nullptr;
        steps = 0;
        for (int s = f.reader().get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST); s == 0; ++steps) {
            typename G::time_id id = e->event_id;
            s = f.reader().get_chan_data(&id, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        }
        benchmark::DoNotOptimize(e);
    }
    finish(st, steps);
}

void BM_next_by_time(benchmark::State& st) {
    using G = velk_gen_2024;
    walk_fixture<G>& f = fixture<G>();
    if (!f.ok()) return st.SkipWithError("no reader");
    velk_time_id_2024 step{};
    step.event_number = 1;
    step.time = velk_us(int64_t(f.period_us())).stamp();
    f.reader().set_step(&step);
    int steps = 0;
    for (auto _ : st) {
        G::channel_entry* e = nullptr;
        steps = 0;
        for (int s = f.reader().get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST); s == 0; ++steps) {
            velk_time_id_2024 id{};
            id.time = e->event_id.time;
            s = f.reader().get_chan_data(&id, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        }
        benchmark::DoNotOptimize(e);
    }
    finish(st, steps);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_next_by_number, velk_gen_2024)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_next_by_number, velk_gen_legacy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_next_by_time)->Unit(benchmark::kMicrosecond);
