// The catalogue builder: examines the data directories, reads the tables of
// new and changed files, then writes every change in one transaction.
#include "catalogue_builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "catalogue_store.h"
#include "daq_file_name.h"
#include "dir_listing.h"
#include "file_probe.h"

namespace {

// The changes found in the directories, written after all were examined.
struct plan {
    std::vector<velk_catalogue_entry> puts;
    std::vector<std::pair<std::string, std::string>> removals;  // directory, name
};

int fail(velk_catalogue_build_result* res, const std::string& why) {
    res->error = why;
    return 1;
}

bool still_written(const struct stat& st) { return st.st_ctime + 29 >= time(nullptr); }

int64_t mtime_ns(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Whether a directory entry belongs to this update; a file that does but
// cannot be taken is reported. `n` receives the parts of its name.
bool in_scope(const velk_catalogue_build_options& opt, const std::string& path, const std::string& name,
              const struct stat& st, velk_daq_name* n, velk_catalogue_build_result* res) {
    if (S_ISDIR(st.st_mode)) return false;
    std::string why;
    const velk_name_match m = velk_parse_daq_name(name, opt.experiment, n, &why);
    if (m == velk_name_match::other_experiment) return false;
    if (m == velk_name_match::taken && !opt.stream.empty() && n->stream != opt.stream) return false;
    if (!S_ISREG(st.st_mode)) why = "not a regular file";
    if (m == velk_name_match::taken && S_ISREG(st.st_mode)) return true;
    res->skipped.push_back({path, why});
    return false;
}

// One file of the update: deferred, unchanged, or read into the plan. A
// known file that is present is taken out of `gone`.
void examine(const velk_catalogue_build_options& opt, const std::string& dir, const std::string& name,
             std::map<std::string, velk_catalogue_stamp>& gone, plan* p, velk_catalogue_build_result* res) {
    const std::string path = (dir == "/" ? dir : dir + "/") + name;
    auto skip = [&](const std::string& reason) { res->skipped.push_back({path, reason}); };
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return skip(std::strerror(errno));
    velk_daq_name n;
    if (!in_scope(opt, path, name, st, &n, res)) return;
    const auto known = gone.find(name);
    const bool is_known = known != gone.end();
    const velk_catalogue_stamp stamp = is_known ? known->second : velk_catalogue_stamp{};
    if (is_known) gone.erase(known);
    if (opt.close_time_rule && still_written(st)) return skip("still being written (changed within 30 s)");
    if (is_known && stamp.size == uint64_t(st.st_size) && stamp.mtime_ns == mtime_ns(st)) {
        ++res->unchanged;
        return;
    }
    velk_file_facts f;
    std::string why;
    if (!velk_probe_daq_file(path, &f, &why)) {
        if (is_known) p->removals.push_back({dir, name});
        res->removed += is_known;
        return skip(why);
    }
    ++(is_known ? res->updated : res->added);
    p->puts.push_back({opt.experiment, n.stream, n.run, n.file_number, f.generation, f.first_second, f.last_second,
                       uint64_t(st.st_size), mtime_ns(st), dir, name});
}

// Examines one data directory (once, however often and however it is
// named: `seen` holds the real paths done); false when it cannot be read.
bool scan(const velk_catalogue_build_options& opt, velk_catalogue_store& store, const std::string& given,
          std::vector<std::string>* seen, plan* p, velk_catalogue_build_result* res) {
    char real[PATH_MAX];
    if (realpath(given.c_str(), real) == nullptr) return fail(res, given + ": " + std::strerror(errno)), false;
    const std::string dir = real;
    if (std::find(seen->begin(), seen->end(), dir) != seen->end()) return true;
    seen->push_back(dir);
    std::vector<std::string> names;
    const int err = velk_list_directory(dir, &names);
    if (err != 0) return fail(res, given + ": " + std::strerror(err)), false;
    std::map<std::string, velk_catalogue_stamp> gone;
    if (store.known_files(opt.experiment, opt.stream, dir, &gone) != 0) return fail(res, store.error()), false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (opt.progress) opt.progress(given, i, names.size());
        examine(opt, dir, names[i], gone, p, res);
    }
    if (opt.progress) opt.progress(given, names.size(), names.size());
    for (const auto& g : gone) p->removals.push_back({dir, g.first});
    res->removed += gone.size();
    return true;
}

int write(velk_catalogue_store& store, const plan& p, velk_catalogue_build_result* res) {
    int r = store.begin();
    for (size_t i = 0; r == 0 && i < p.removals.size(); ++i) r = store.remove(p.removals[i].first, p.removals[i].second);
    for (size_t i = 0; r == 0 && i < p.puts.size(); ++i) r = store.put(p.puts[i]);
    if (r == 0) r = store.commit();
    return r == 0 ? 0 : fail(res, store.error());
}

}  // namespace

int velk_build_catalogue(const velk_catalogue_build_options& opt, velk_catalogue_build_result* result) {
    velk_catalogue_build_result res;
    if (opt.experiment.empty()) return fail(result, "no experiment name");
    if (!velk_valid_stream_name(opt.stream.c_str()))
        return fail(result, "stream name of more than " + std::to_string(velk_stream_name_max) + " characters");
    velk_catalogue_store store;
    if (store.open(opt.cdir.c_str()) != 0) return fail(result, store.error());
    plan p;
    std::vector<std::string> seen;
    for (const std::string& dir : opt.data_dirs)
        if (!scan(opt, store, dir, &seen, &p, &res)) return fail(result, res.error);
    const int r = write(store, p, &res);
    *result = std::move(res);
    return r;
}
