// A read-only shared mapping of a file range, released on destruction unless
// handed over with release().
#pragma once

#include <sys/mman.h>

#include <cstdint>

#include "message_out.h"

class file_mapping {
public:
    file_mapping() = default;
    file_mapping(const file_mapping&) = delete;
    file_mapping& operator=(const file_mapping&) = delete;
    ~file_mapping() { reset(); }

    // Maps `size` bytes at the page-aligned `offset`; false on failure, with
    // the system error reported under the prefix "mmap", as a message of
    // `level`, when `report` is set.
    bool map(int fd, uint64_t offset, uint64_t size, bool report, int level = velk_msg::error) {
        reset();
        void* p = size == 0 ? MAP_FAILED
                            : mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
        if (p == MAP_FAILED) {
            if (report) velk_msg::perror(level, "mmap");
            return false;
        }
        addr_ = static_cast<unsigned char*>(p);
        size_ = size;
        return true;
    }
    void reset() {
        if (addr_ != nullptr) munmap(addr_, size_);
        addr_ = nullptr;
        size_ = 0;
    }
    // Gives up ownership; the caller unmaps `size()` bytes at the address.
    unsigned char* release() {
        unsigned char* p = addr_;
        addr_ = nullptr;
        size_ = 0;
        return p;
    }
    unsigned char* data() const { return addr_; }
    uint64_t size() const { return size_; }

private:
    unsigned char* addr_ = nullptr;
    uint64_t size_ = 0;
};
