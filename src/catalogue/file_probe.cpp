// Probing a DAQ file with each generation's table set.
#include "file_probe.h"

#include "eit_walk.h"
#include "velk_file_get_tables.h"
#include "velk_file_get_tables_2010.h"
#include "velk_file_get_tables_2024.h"

namespace {

// A name no dictionary holds (":" is not allowed in channel names): the
// pointer table is then fetched for one empty column instead of in full.
const std::vector<std::string> no_channel{":"};

template <class G>
int try_generation(const std::string& path, int code, velk_file_facts* out) {
    velk_file_get_tables_t<G> set(0);
    const int r = set.get_all_tables(path, 0, &no_channel);
    if (r == 0) {
        out->generation = code;
        velk_eit_second_span(set.get_eit_table(), &out->first_second, &out->last_second);
    }
    set.clean_up();
    return r;
}

}  // namespace

bool velk_probe_daq_file(const std::string& path, velk_file_facts* out, std::string* why) {
    const int r2024 = try_generation<velk_gen_2024>(path, 2024, out);
    if (r2024 == 0) return true;
    const int r2010 = try_generation<velk_gen_2010>(path, 2010, out);
    if (r2010 == 0) return true;
    const int rlegacy = try_generation<velk_gen_legacy>(path, 0, out);
    if (rlegacy == 0) return true;
    *why = "tables do not load (2024: " + std::to_string(r2024) + ", 2010: " + std::to_string(r2010) +
           ", legacy: " + std::to_string(rlegacy) + ")";
    return false;
}
