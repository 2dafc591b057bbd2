// File reads of the table readers.
#include <cerrno>
#include <unistd.h>

#include "table_reader_impl.h"

namespace velk_tbl {

// pread may return less than asked (signals, reads above 2 GiB); only the end
// of the file or an error ends the loop short.
bool pread_full(int fd, void* buf, uint64_t n, uint64_t off) {
    unsigned char* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, static_cast<off_t>(off));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        off += static_cast<uint64_t>(r);
        n -= static_cast<uint64_t>(r);
    }
    return true;
}

}  // namespace velk_tbl
