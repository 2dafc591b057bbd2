// The data directory listed and read once for a request's local scans.
#include "scan_listing.h"

#include <cstdint>

#include "daq_file_name.h"
#include "dir_listing.h"
#include "run_catalogue.h"

namespace velk_reader_detail {

namespace {

// The run R of a "_run<R>_" starting at `at`, or 0 when none starts there.
int64_t run_tag_at(const std::string& name, size_t at) {
    size_t p = at + 4;  // after "_run"
    if (p >= name.size() || name[p] < '1' || name[p] > '9') return 0;
    int64_t r = 0;
    for (; p < name.size() && name[p] >= '0' && name[p] <= '9'; ++p) {
        r = r * 10 + (name[p] - '0');
        if (r > INT32_MAX) return 0;
    }
    return p < name.size() && name[p] == '_' ? r : 0;
}

listed_entry read_entry(std::string name, const std::string& experiment, const char* stream) {
    listed_entry e;
    velk_daq_name parsed;
    std::string why;
    if (velk_parse_daq_name(name, experiment, &parsed, &why) == velk_name_match::taken) {
        e.has_time = true;
        e.time = parsed.name_time;
        e.stream = parsed.stream;
        // The rule of velk_stream_admits, on the name already parsed.
        e.stream_admitted = stream == nullptr || stream[0] == '\0' || e.stream.empty() || e.stream == stream;
    } else {
        e.has_time = !get_time_from_file_name(name.c_str(), &e.time);
        if (!e.has_time) e.time = 0;
    }
    e.run_tags = run_tags_of(name);
    e.name = std::move(name);
    return e;
}

}  // namespace

std::vector<int64_t> run_tags_of(const std::string& name) {
    std::vector<int64_t> tags;
    for (size_t at = name.find("_run"); at != std::string::npos; at = name.find("_run", at + 1))
        if (const int64_t r = run_tag_at(name, at)) tags.push_back(r);
    return tags;
}

int scan_listing::load(const std::string& dir, const std::string& experiment, const char* stream) {
    if (loaded_) return error_;
    loaded_ = true;
    std::vector<std::string> names;
    error_ = velk_list_directory(dir, &names);
    if (error_ != 0) return error_;
    entries_.reserve(names.size());
    for (std::string& n : names) entries_.push_back(read_entry(std::move(n), experiment, stream));
    return 0;
}

}  // namespace velk_reader_detail
