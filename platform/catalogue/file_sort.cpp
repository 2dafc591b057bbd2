// Ordering of DAQ file names by the time they carry.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "run_catalogue.h"

void sort_files(std::vector<std::string>& names) {
    struct keyed {
        bool no_time;  // names without a time sort last
        uint32_t time;
        const std::string* name;
    };
    // The keys point into `names`, so that vector must stay unchanged until the sorted copy is
    // complete. Each time is parsed once here instead of in every comparison.
    std::vector<keyed> keys;
    keys.reserve(names.size());
    for (const std::string& n : names) {
        uint32_t t = 0;
        const bool none = get_time_from_file_name(n.c_str(), &t);
        keys.push_back({none, none ? 0u : t, &n});
    }
    // false orders before true, which puts timed names first; the text decides between equal
    // times, making the result independent of the input order.
    std::sort(keys.begin(), keys.end(), [](const keyed& a, const keyed& b) {
        return std::tie(a.no_time, a.time, *a.name) < std::tie(b.no_time, b.time, *b.name);
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const keyed& k : keys) sorted.push_back(*k.name);
    names.swap(sorted);
}
