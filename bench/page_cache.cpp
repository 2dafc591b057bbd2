#include "page_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace velk_bench {

namespace {

// Dirty pages cannot be dropped, so the file is written back first; the
// sequential read then lets readahead build the folios.
bool read_back(const std::string& path, std::vector<char>& buf) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ssize_t n = 0;
    while (ok && (n = read(fd, buf.data(), buf.size())) > 0) {}
    close(fd);
    return ok && n == 0;
}

}  // namespace

bool read_back_from_storage(const std::vector<std::string>& files) {
    std::vector<char> buf(1u << 20);
    for (const std::string& f : files)
        if (!read_back(f, buf)) {
            std::fprintf(stderr, "read_run: cannot read %s back from storage\n", f.c_str());
            return false;
        }
    return true;
}

}  // namespace velk_bench
