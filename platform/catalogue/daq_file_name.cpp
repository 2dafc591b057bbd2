// Parsing DAQ file names by the archive's convention.
#include "daq_file_name.h"

#include <cstring>

#include "run_catalogue.h"

namespace {

// A decimal number of at most 10 digits up to 2^31-1; leading zeros only
// where `zeros` allows them.
bool decimal(const std::string& s, bool zeros, int64_t* v) {
    // Ten digits reach at most 9999999999, so the sum below cannot overflow int64_t before it is
    // compared with INT32_MAX. A lone "0" passes even when `zeros` is false, so the caller has to
    // refuse run 0 itself.
    if (s.empty() || s.size() > 10 || (!zeros && s.size() > 1 && s[0] == '0')) return false;
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > INT32_MAX) return false;
    *v = n;
    return true;
}

// Cuts the last "_"-separated part off `rest` into `part`.
bool cut_last(std::string* rest, std::string* part) {
    // Searching from the right takes the fixed parts off first, so a "_" inside the stream or the
    // experiment name does no harm.
    const size_t us = rest->rfind('_');
    if (us == std::string::npos) return false;
    *part = rest->substr(us + 1);
    rest->erase(us);
    return true;
}

velk_name_match refuse(std::string* why, const char* reason) {
    *why = reason;
    return velk_name_match::not_convention;
}

}  // namespace

// Peels the name from its end: extension, time, file number, run, and what is left is the
// experiment with an optional stream. For experiment "ab",
// "ab_x_y_run12_file003_20240101T000000.raw" shrinks to "ab_x_y", which gives stream "x_y", run 12
// and file number 3.
velk_name_match velk_parse_daq_name(const std::string& base, const std::string& experiment, velk_daq_name* out,
                                    std::string* why) {
    static const std::string ext = ".raw";
    if (experiment.empty()) return velk_name_match::other_experiment;
    // The "_" is compared too, so experiment "ab" does not claim a name starting with "abc_".
    if (base.compare(0, experiment.size() + 1, experiment + "_") != 0) return velk_name_match::other_experiment;
    if (base.size() <= ext.size() || base.compare(base.size() - ext.size(), ext.size(), ext) != 0)
        return refuse(why, "name does not end in .raw");
    std::string rest = base.substr(0, base.size() - ext.size()), stamp, file, run;
    if (rest.find('.') != std::string::npos) return refuse(why, "name holds a dot before .raw");
    velk_daq_name n;
    // get_time_from_file_name returns true on failure, hence no negation here. It reads the whole
    // base name and finds the same last part itself.
    if (!cut_last(&rest, &stamp) || get_time_from_file_name(base.c_str(), &n.name_time))
        return refuse(why, "no YYYYMMDDTHHMMSS time at the end of the name");
    if (!cut_last(&rest, &file) || file.compare(0, 4, "file") != 0 ||
        !decimal(file.substr(4), true, &n.file_number))
        return refuse(why, "no file<number> before the time");
    if (!cut_last(&rest, &run) || run.compare(0, 3, "run") != 0 || !decimal(run.substr(3), false, &n.run) ||
        n.run == 0)
        return refuse(why, "no run<number> (1 or more, no leading zero) before the file number");
    if (rest != experiment) {
        // An experiment name can itself end like a run part: for "ab_run1", the name
        // "ab_run1_file2_20240101T000000.raw" leaves only "ab". Without this test substr would
        // start past the end and throw.
        if (rest.size() <= experiment.size()) return refuse(why, "no stream before the run number");
        n.stream = rest.substr(experiment.size() + 1);
    }
    *out = n;
    return velk_name_match::taken;
}

bool velk_valid_stream_name(const char* stream) {
    return stream == nullptr || std::strlen(stream) <= velk_stream_name_max;
}

bool velk_stream_admits(const std::string& name, const std::string& experiment, const char* stream) {
    if (stream == nullptr || stream[0] == '\0') return true;
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    velk_daq_name n;
    std::string why;
    if (velk_parse_daq_name(base, experiment, &n, &why) != velk_name_match::taken) return true;
    return n.stream.empty() || n.stream == stream;
}
