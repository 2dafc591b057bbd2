// The data directory as a request's local scans see it: listed once per
// init and each name read once, so that the period scan, the run scan and
// the neighbour step share one sorted listing instead of reading the
// directory and re-parsing every name for each of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk_reader_detail {

// What the scans need of one directory entry.
struct listed_entry {
    std::string name;
    bool has_time = false;  // the name carries a YYYYMMDDTHHMMSS time
    uint32_t time = 0;
    // False only for a name of the archive convention whose stream part is
    // another stream than the request's (velk_stream_admits' rule).
    bool stream_admitted = true;
    // The stream part of a name of the convention; empty for names without
    // one and for names outside the convention.
    std::string stream;
    // Every R of a "_run<R>_" in the name (R written as "%d" writes a
    // positive run: no sign, no leading zero), in the order they stand.
    std::vector<int64_t> run_tags;
};

// Every R of a "_run<R>_" in `name`.
std::vector<int64_t> run_tags_of(const std::string& name);

class scan_listing {
public:
    // Lists `dir` (sorted byte-wise) and reads each name as a file of
    // `experiment` for `stream` (null or empty: every stream) the first time
    // it is called; later calls answer the first call's result. 0, or the
    // errno of the listing (the entries then stay empty).
    int load(const std::string& dir, const std::string& experiment, const char* stream);
    const std::vector<listed_entry>& entries() const { return entries_; }

private:
    bool loaded_ = false;
    int error_ = 0;
    std::vector<listed_entry> entries_;
};

}  // namespace velk_reader_detail
