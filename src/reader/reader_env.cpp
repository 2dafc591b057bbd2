// The reader's environment variables and built-in data path lists.
#include "reader_env.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message_out.h"
#include "reader_deployment.h"
#include "velk_us.h"

namespace velk_reader_env {
namespace {

// A whole number from 0 to UINT32_MAX, blanks around it allowed.
bool parse_count(const char* text, uint64_t* out) {
    // strtoll sets errno only on failure, so an old ERANGE would otherwise reject a good value.
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(text, &end, 10);
    // No digits at all leaves end at text, so an empty string is refused here.
    if (end == text || errno == ERANGE || v < 0 || uint64_t(v) > UINT32_MAX) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // "12 " passes, while "12s" and "1.5" leave characters over and are refused.
    if (*end != '\0') return false;
    *out = uint64_t(v);
    return true;
}

// An unset variable is passed over silently, a bad one with a warning; either way *out is
// untouched.
bool read_var(const char* var, const char* who, uint64_t* out) {
    const char* v = getenv(var);
    if (v == nullptr) return false;
    if (parse_count(v, out)) return true;
    velk_msg::out(velk_msg::warning, "%s: %s=\"%s\" ignored: not a whole number from 0 to 4294967295\n", who, var, v);
    return false;
}

}  // namespace

bool normalise(time_stamp* t) {
    const velk_us us(*t);
    if (us.whole_seconds() > UINT32_MAX) return false;
    *t = us.stamp();
    return true;
}

void apply_time_step(time_stamp* diff, const char* who) {
    // Works on a copy, so an overflowing step leaves *diff whole. Both variables are read before
    // the carry: 3 seconds with 1500000 microseconds become 4 seconds and 500000.
    time_stamp t = *diff;
    uint64_t v;
    if (read_var("DAQ_MAX_TIME_STEP_SEC", who, &v)) t.timeup = uint32_t(v);
    if (read_var("DAQ_MAX_TIME_STEP_USEC", who, &v)) t.timelow = uint32_t(v);
    if (!normalise(&t)) {
        velk_msg::out(velk_msg::warning,
                      "%s: DAQ_MAX_TIME_STEP_SEC and DAQ_MAX_TIME_STEP_USEC ignored: the step overflows\n", who);
        return;
    }
    *diff = t;
}

std::string data_path_list(bool by_host) {
    if (const char* v = getenv("VELK_DAQ_DATA_PATH_LIST")) return v;
    if (by_host) {
        // The zeroed buffer and the size less one keep the name terminated even when it is cut.
        char host[1024] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            for (const auto& s : velk_reader_deployment::sites)
                if (strstr(host, s.marker) != nullptr) return s.path_list;
    }
    return velk_reader_deployment::general_path_list;
}

}  // namespace velk_reader_env
