#include "export_plan.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>

#include <sys/stat.h>

#include "velk_daq_list_file.h"

namespace velk_export_detail {

namespace {

// A name with a directory part, or a bare one that names a file here while
// no data directory is given, is made absolute, so that every generation's
// reader takes it as it is (the legacy one searches a relative one, and a
// bare name is looked for along the data paths, as velk_daq_ls does not).
// Any other bare name is left for the reader to look for.
std::string placed(const std::string& name, const std::string& data_dir) {
    struct stat st;
    const bool bare = name.find('/') == std::string::npos;
    if (bare && (!data_dir.empty() || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return name;
    char real[PATH_MAX];
    return realpath(name.c_str(), real) != nullptr ? std::string(real) : name;
}

bool refuse(std::string* why, int* status, const std::string& text, int code = VELK_EXPORT_BAD_REQUEST) {
    *why = text;
    *status = code;
    return false;
}

constexpr int64_t last_time_us = int64_t(UINT32_MAX) * 1000000 + 999999;

bool check_inputs(const velk_export_request& q, std::string* why, int* status) {
    const int ways = int(!q.files.empty()) + int(!q.list_file.empty()) + int(!q.experiment.empty());
    if (ways == 0) return refuse(why, status, "nothing to read: give files, a list file, or an experiment with a window or runs");
    if (ways > 1) return refuse(why, status, "give one of files, a list file and an experiment");
    if (!q.experiment.empty() && q.start_us <= 0 && q.run_first <= 0)
        return refuse(why, status, "an experiment needs a start time or runs");
    if (q.experiment.empty() && (q.run_first > 0 || !q.stream.empty()))
        return refuse(why, status, "runs and a stream belong to an experiment");
    if (q.start_us < 0 || q.stop_us < 0 || (q.stop_us > 0 && q.stop_us < q.start_us))
        return refuse(why, status, "the window's stop lies before its start");
    if (q.run_first < 0 || q.run_last < 0) return refuse(why, status, "runs are numbered from 1");
    // The files' times are unsigned 32-bit seconds: a later time would wrap.
    if (q.start_us > last_time_us || q.stop_us > last_time_us)
        return refuse(why, status, "times go up to 2106-02-07T06:28:15Z, the files' last second");
    return true;
}

bool check_settings(const velk_export_request& q, std::string* why, int* status) {
    if (q.synch != 0 && q.synch != 1) return refuse(why, status, "synchronisation must be by event number or time");
    if (q.deflate_level < -1 || q.deflate_level > 9) return refuse(why, status, "deflate levels go from 0 to 9");
    if (q.tolerance_us < -1) return refuse(why, status, "a tolerance cannot be negative");
    if (q.tolerance_us > last_time_us) return refuse(why, status, "a tolerance goes up to 4294967295 s");
    if (q.chunk_rows > max_chunk_rows) return refuse(why, status, "rows per chunk go up to 1048576");
    if (!q.generation.empty() && q.generation != "legacy" && q.generation != "2010" && q.generation != "2024")
        return refuse(why, status, "the generation is legacy, 2010 or 2024, not " + q.generation);
    if (q.tolerance_us >= 0 && q.generation == "legacy")
        return refuse(why, status, "the legacy reader has a fixed time tolerance");
    if (q.output.empty()) return refuse(why, status, "no output file named");
    return true;
}

// Groups must be told apart, and /events and /losses keep their names (the
// channel columns of /events sit beside event_number and time).
bool check_groups(const std::vector<planned_channel>& cs, std::string* why, int* status) {
    std::set<std::string> seen;
    for (const planned_channel& c : cs) {
        if (c.group.empty() || c.group == "." || c.group.find('/') != std::string::npos)
            return refuse(why, status, "channel '" + c.text + "' gives no usable group name: give it a nickname (NAME;NICK)");
        if (c.group == "events" || c.group == "losses" || c.group == "event_number" || c.group == "time")
            return refuse(why, status, "the group name '" + c.group + "' is taken by the file's tables: give channel '" +
                                           c.text + "' a nickname");
        if (!seen.insert(c.group).second)
            return refuse(why, status, "two channels would share the group '" + c.group + "': give one a nickname");
    }
    return true;
}

}  // namespace

planned_channel plan_channel(const std::string& text) {
    planned_channel c;
    c.text = text;
    const size_t semi = text.find(';');
    if (semi != std::string::npos) c.nickname = text.substr(semi + 1);
    c.group = c.nickname.empty() ? text.substr(0, semi) : c.nickname;
    return c;
}

bool make_plan(const velk_export_request& q, export_plan* plan, std::string* why, int* status) {
    if (q.channels.empty()) return refuse(why, status, "no channel named");
    if (!check_inputs(q, why, status) || !check_settings(q, why, status)) return false;
    for (const std::string& t : q.channels) plan->channels.push_back(plan_channel(t));
    if (!check_groups(plan->channels, why, status)) return false;
    plan->by_request = !q.experiment.empty();
    std::vector<std::string> names = q.files;
    if (!q.list_file.empty() && velk_daq_list_file(q.list_file.c_str(), &names, "velk_daq_export") != 0)
        return refuse(why, status, "cannot read the list file " + q.list_file, VELK_EXPORT_READ);
    if (!plan->by_request && names.empty()) return refuse(why, status, "the list file " + q.list_file + " names no file", VELK_EXPORT_READ);
    for (const std::string& n : names) plan->files.push_back(placed(n, q.data_dir));
    return true;
}

}  // namespace velk_export_detail
