#include "page_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace velk_bench {

namespace {

// Dirty pages cannot be dropped, so the file is written back first; the
// sequential read then lets readahead build the folios. Writing back and
// dropping are best effort (a read-only file system may refuse them): the
// pages then stay as they were, and only a failed read is an error.
bool read_back(const std::string& path, std::vector<char>& buf) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    (void)fdatasync(fd);
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ssize_t n = 0;
    while ((n = read(fd, buf.data(), buf.size())) > 0) {}
    close(fd);
    return n == 0;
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
