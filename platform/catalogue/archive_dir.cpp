// The archive directory of a DAQ file: <root>/<experiment>/YYYY/MM/DD, the
// date being the UTC date of the time in the file's name. The root is the
// deployment's setting VELK_ARCHIVE_ROOT, which the environment variable
// VELK_DAQ_ARCHIVE_ROOT overrides when set and not empty.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "run_catalogue.h"

#ifndef VELK_ARCHIVE_ROOT
#define VELK_ARCHIVE_ROOT "/pnfs/velk/daq"
#endif

namespace {

std::string archive_root() {
    const char* env = std::getenv("VELK_DAQ_ARCHIVE_ROOT");
    std::string root = env != nullptr && env[0] != '\0' ? env : VELK_ARCHIVE_ROOT;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The experiment name becomes one directory level: it must not climb out of
// the archive root or reach below its own level.
bool safe_experiment(const char* exp) {
    return exp != nullptr && exp[0] != '\0' && std::strchr(exp, '/') == nullptr && std::strcmp(exp, ".") != 0 &&
           std::strcmp(exp, "..") != 0;
}

}  // namespace

bool get_pnfs_dir(const char* exp, const char* file, char* pathout, int* pathout_len, void* /*extra*/) {
    uint32_t secs = 0;
    if (!safe_experiment(exp) || pathout == nullptr || pathout_len == nullptr || *pathout_len <= 0) return true;
    if (get_time_from_file_name(file, &secs)) return true;
    const time_t t = secs;
    struct tm tm {};
    if (gmtime_r(&t, &tm) == nullptr) return true;
    char date[16];
    std::strftime(date, sizeof date, "%Y/%m/%d", &tm);
    const std::string root = archive_root();
    const std::string dir = root + (root == "/" ? "" : "/") + exp + "/" + date;
    if (dir.size() >= static_cast<size_t>(*pathout_len)) return true;
    std::memcpy(pathout, dir.c_str(), dir.size() + 1);
    *pathout_len = static_cast<int>(dir.size());
    return false;
}
