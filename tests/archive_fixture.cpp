// The archive of archive_fixture.h, written by the test writer.
#include "archive_fixture.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "catalogue_builder.h"
#include "name_stamp.h"

namespace archive_test {

namespace {

// Writes runs of numbered files, damages one of them and works out from the recorded layouts what
// a request must deliver. The constructor fills files_ through write(), and spoil() then runs last
// because it searches that list and takes losses_ from it. asked() selects blocks from the same
// layouts, and expected() and losses() split them by losses_, which must therefore stay sorted.
constexpr uint64_t period_us = 1500000;
constexpr int events_per_run = 70;
// Events per file of a run of stream main (the last file is the long one)
// and of stream dump.
const std::vector<int> main_files = {20, 20, 30};
// These hold events 71 to 100 and 101 to 130, so their file boundaries differ from those of stream
// main, whose files start at 71, 91 and 111.
const std::vector<int> dump_files = {30, 30};
constexpr uint32_t dump_run = first_run + 1;

// Event numbers run on across runs: 4711 starts at 1, 4712 at 71, 4713 at 141.
uint64_t run_first_event(uint32_t run) { return 1 + uint64_t(run - first_run) * events_per_run; }

}  // namespace

std::string build_catalogue(const std::string& cdir, const std::string& data_dir) {
    velk_catalogue_build_options o;
    o.cdir = cdir;
    o.experiment = "linac";
    o.data_dirs = {data_dir};
    o.close_time_rule = false;
    velk_catalogue_build_result res;
    return velk_build_catalogue(o, &res) == 0 ? "" : res.error;
}

archive::archive(const std::string& root, velk_test::generation gen, damage d) : root_(root), gen_(gen) {
    data_ = root + "/data";
    std::filesystem::create_directories(data_);
    for (uint32_t run = first_run; run < first_run + runs; ++run) {
        uint64_t first = run_first_event(run);
        // first moves on by the size of the file just written, so it must be advanced before f is.
        for (size_t f = 0; f < main_files.size(); first += main_files[f], ++f)
            write(spec(run, "main"), int(f) + 1, first, main_files[f]);
    }
    uint64_t first = run_first_event(dump_run);
    for (size_t f = 0; f < dump_files.size(); first += dump_files[f], ++f)
        write(spec(dump_run, "dump"), int(f) + 1, first, dump_files[f]);
    spoil(d);
}

velk_test::run_spec archive::spec(uint32_t run, const std::string& stream) const {
    velk_test::run_spec s;
    s.gen = gen_;
    s.dir = data_;
    s.exp = "linac";
    s.stream = stream;
    s.run = run;
    s.first_event = run_first_event(run);
    // A run lasts 70 * 1.5 s = 105 s, a whole number, so the division drops nothing. With a
    // fraction, the start would no longer agree with event_us().
    s.start_time = T0 + uint32_t((run - first_run) * events_per_run * period_us / 1000000);
    s.period_us = period_us;
    if (stream == "main")
        s.channels = {velk_test::make_channel("A", VELK_BLOCK_SPECT_FLOAT),
                      velk_test::make_channel("B", VELK_BLOCK_SPECT_INT16, velk_test::compression::zlib, 2)};
    else
        s.channels = {velk_test::make_channel("A", VELK_BLOCK_SPECT_FLOAT),
                      velk_test::make_channel("D", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::plain, 3)};
    return s;
}

void archive::write(const velk_test::run_spec& s, int number, uint64_t first, int events) {
    std::vector<uint64_t> numbers;
    for (int k = 0; k < events; ++k) numbers.push_back(first + uint64_t(k));
    archive_file f;
    f.stream = s.stream;
    f.run = s.run;
    f.number = number;
    f.name_time = velk_test::event_time(s, first).timeup;
    f.path = data_ + "/" + s.exp + "_" + s.stream + "_run" + std::to_string(s.run) + "_file" + std::to_string(number) +
             "_" + velk_test::name_stamp(f.name_time) + ".raw";
    // The returned layout is the record that spoil() and asked() work from.
    f.layout = velk_test::write_file(s, f.path, numbers);
    files_.push_back(std::move(f));
}

void archive::spoil(damage d) {
    if (d == damage::none) return;
    // The constructor has already written three main files for this run, so the search finds one.
    const auto middle = std::find_if(files_.begin(), files_.end(), [](const archive_file& f) {
        return f.stream == "main" && f.run == first_run + 1 && f.number == 2;
    });
    const velk_test::file_layout& l = middle->layout;
    damaged_ = middle->path;
    if (d == damage::one_block) {
        const velk_test::channel_layout& a = l.channels.at(0);
        // The file starts at event 91 and channel A is in every event, so entry 5 is event 96.
        const size_t k = 5;
        velk_test::set_ecpt_entry(l, 0, k, velk_test::ecpt_field::chhd, l.size + 4096);
        losses_.push_back({a.events.at(k), a.name});
        return;
    }
    // The minimum keeps the overwrite inside a trailer shorter than eight bytes.
    const size_t n = size_t(std::min<uint64_t>(l.trailer.len, 8));
    velk_test::corrupt_table(l, velk_test::table_id::trailer, 0, std::vector<uint8_t>(n, 0x5a));
    for (const velk_test::channel_layout& c : l.channels)
        for (uint64_t e : c.events) losses_.push_back({e, c.name});
    // Collected channel by channel, but the set operations need the order of event, then channel.
    std::sort(losses_.begin(), losses_.end());
}

std::string archive::catalogue(const std::vector<uint32_t>& catalogued, int files_of_last) const {
    std::string tag;
    // Runs 4711 and 4712 with 2 files give "-4711-4712-2", so different selections get separate
    // directories.
    for (uint32_t r : catalogued) tag += "-" + std::to_string(r);
    tag += "-" + std::to_string(files_of_last);
    const std::string stage = root_ + "/stage" + tag, cdir = root_ + "/cat" + tag;
    std::filesystem::create_directories(stage);
    std::filesystem::create_directories(cdir);
    // The limit applies to the run listed last, in both streams. An empty list fails the find
    // first, so back() is not reached.
    for (const archive_file& f : files_)
        if (std::find(catalogued.begin(), catalogued.end(), f.run) != catalogued.end() &&
            (f.run != catalogued.back() || f.number <= files_of_last))
            std::filesystem::create_hard_link(f.path, stage + "/" + std::filesystem::path(f.path).filename().string());
    const std::string error = build_catalogue(cdir, stage);
    if (!error.empty()) throw std::runtime_error("catalogue of " + stage + ": " + error);
    // Removes only the links; the files stay in data_. Links left behind would make a repeated
    // call with the same arguments throw.
    std::filesystem::remove_all(stage);
    return cdir;
}

// Event 96 lies 95 * 1.5 = 142.5 s after T0.
int64_t archive::event_us(uint64_t e) const { return int64_t(T0) * 1000000 + int64_t(e - 1) * int64_t(period_us); }

// Every block of the main stream that such a request asks for.
std::vector<block> archive::asked(int64_t start_us, int64_t stop_us, uint32_t run_lo, uint32_t run_hi) const {
    std::vector<block> out;
    for (const archive_file& f : files_) {
        // A run_lo of 0 admits every run and leaves run_hi unused.
        if (f.stream != "main" || (run_lo != 0 && (f.run < run_lo || f.run > run_hi))) continue;
        for (const velk_test::channel_layout& c : f.layout.channels)
            for (uint64_t e : c.events) {
                const int64_t t = event_us(e);
                // Both bounds are inclusive: 35 to 50 s after T0 takes events 25 (36 s) to 34
                // (49.5 s).
                if ((start_us == 0 || t >= start_us) && (stop_us == 0 || t <= stop_us)) out.push_back({e, c.name});
            }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Losses outside the request have no match in all and change nothing.
std::vector<block> archive::expected(int64_t start_us, int64_t stop_us, uint32_t run_lo, uint32_t run_hi) const {
    const std::vector<block> all = asked(start_us, stop_us, run_lo, run_hi);
    std::vector<block> kept;
    std::set_difference(all.begin(), all.end(), losses_.begin(), losses_.end(), std::back_inserter(kept));
    return kept;
}

std::vector<block> archive::losses(int64_t start_us, int64_t stop_us, uint32_t run_lo, uint32_t run_hi) const {
    const std::vector<block> all = asked(start_us, stop_us, run_lo, run_hi);
    std::vector<block> lost;
    std::set_intersection(all.begin(), all.end(), losses_.begin(), losses_.end(), std::back_inserter(lost));
    return lost;
}

std::vector<block> archive::losses() const { return losses_; }

}  // namespace archive_test
