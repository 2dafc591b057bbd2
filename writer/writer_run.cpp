// Writing a run: its files one after the other, events numbered on across
// the files, each file built in memory and written in one go.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "event_util.h"
#include "writer_internal.h"

namespace velk_test {

namespace {

// Creates each missing level of the path in turn by cutting the string at every '/' and at its
// end: "/a/b" gives "/a", then "/a/b". The scan starts at index 1, so a leading '/' never yields
// an empty prefix, and an empty path does nothing.
void make_dirs(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) throw writer_error(part + " is not a directory");
            continue;
        }
        // The directory may have appeared since the stat call, for example through another
        // process, so EEXIST is not an error.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw writer_error("cannot create directory " + part + ": " + std::strerror(errno));
    }
}

// The lower bound matters beyond this check: file_channels and event_time subtract first_event in
// unsigned arithmetic, which would wrap for a smaller number. An empty list passes.
void check_events(const run_spec& run, const std::vector<uint64_t>& events) {
    const uint64_t limit = run.gen == generation::g2024 ? ~uint64_t{0} : 0xffffffffu;
    for (size_t k = 0; k < events.size(); ++k) {
        if (events[k] < run.first_event || events[k] > limit || (k > 0 && events[k] <= events[k - 1]))
            throw writer_error("event numbers must ascend strictly from the run's first event (" +
                               std::to_string(run.first_event) + ") and fit the generation; " +
                               std::to_string(events[k]) + " does not");
    }
}

// The channels of the file that hold at least one of its events.
std::vector<file_channel> file_channels(const run_spec& run, const std::vector<uint64_t>& events) {
    std::vector<file_channel> out;
    int env_index = 0;
    for (const channel_spec& spec : run.channels) {
        file_channel c;
        c.spec = resolve_channel(spec, run.gen);
        // The index counts every environment channel of the run, even one dropped below for having
        // no events, so a channel keeps the same index in all files.
        if (velk_data_type(static_cast<uint32_t>(c.spec.type))->kind == VELK_KIND_ENV) c.env_index = env_index++;
        // With first_event 100, every 3 and offset 1, this picks events 101, 104 and 107.
        // resolve_channel has already ensured that every is not zero.
        for (uint64_t e : events)
            if ((e - run.first_event) % static_cast<uint64_t>(c.spec.every) == static_cast<uint64_t>(c.spec.offset))
                c.events.push_back(e);
        if (!c.events.empty()) out.push_back(c);
    }
    return out;
}

}  // namespace

file_layout write_file(const run_spec& run, const std::string& path, const std::vector<uint64_t>& events) {
    check_channels(run);
    check_events(run, events);
    file_layout layout;
    layout.path = path;
    // The whole image is built before the disk is touched, so a failed check or build leaves no
    // partial file at this path.
    const bytes b = build_file(run, file_channels(run, events), events, &layout);
    write_whole_file(path, b);
    return layout;
}

std::vector<std::string> write_run(const run_spec& run, std::vector<file_layout>* layouts) {
    check_run(run);
    make_dirs(run.dir);
    std::vector<std::string> paths;
    for (int f = 1; f <= run.files; ++f) {
        std::vector<uint64_t> events;
        // Files hold consecutive ranges: with first_event 1 and 10 events per file, file 3 starts
        // at 1 + 2 * 10 = 21 and ends at 30. The cast makes the product 64-bit.
        const uint64_t first = run.first_event + static_cast<uint64_t>(f - 1) * run.events_per_file;
        for (int k = 0; k < run.events_per_file; ++k) events.push_back(first + k);
        paths.push_back(run.dir + "/" + run_file_name(run, f));
        file_layout l = write_file(run, paths.back(), events);
        if (layouts) layouts->push_back(std::move(l));
    }
    return paths;
}

}  // namespace velk_test
