// Pieces shared by the fuzz harnesses: how an input is split into options and
// file bytes, an in-memory file the library can open by path, and reads that
// let AddressSanitizer check a block's extent.
//
// A harness returns nullptr when every invariant held, or a short text naming
// the one that broke. The libFuzzer entry points abort on a text; the replay
// test (tests/fuzz_regression_test.cpp) expects nullptr.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELK_FUZZ_ASAN 1
#endif
#ifdef VELK_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
// The allocator's own view of a block (both clang's and gcc's runtimes have
// them; gcc ships no header for them).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace velk_fuzz {

// The channel names a list can be made of: three the seed files hold and one
// no file holds.
inline const char* const list_names[4] = {"BPM1", "CAM1", "TEMP1", "MISSING"};

// Inputs of the file targets: two option bytes, then the file.
//   byte 0: bits 0-1 generation (0 legacy, 1 2010, 2 2024, 3 legacy),
//           bit 2 description mode, bit 3 a channel list is given,
//           bits 4-7 which of list_names are in it (in that order).
//   byte 1: bits 0-2 subchannel (7: the whole channel),
//           bits 3-4 worker threads (0: one),
//           bit 5 the lookup's by-time correction is switched off.
struct file_input {
    int gen = 0;
    int d_mode = 0;
    bool has_list = false;
    std::vector<std::string> names;
    int subchan = -1;
    int threads = 0;
    bool by_time_fix = true;
    const uint8_t* file = nullptr;
    size_t size = 0;
};

inline constexpr size_t file_option_bytes = 2;

inline bool split_file_input(const uint8_t* data, size_t size, file_input* in) {
    if (size < file_option_bytes) return false;
    const uint8_t a = data[0], b = data[1];
    in->gen = (a & 3) % 3;
    in->d_mode = (a >> 2) & 1;
    in->has_list = ((a >> 3) & 1) != 0;
    in->names.clear();
    if (in->has_list)
        for (int i = 0; i < 4; ++i)
            if ((a >> (4 + i)) & 1) in->names.push_back(list_names[i]);
    in->subchan = (b & 7) == 7 ? -1 : (b & 7);
    in->threads = (b >> 3) & 3;
    in->by_time_fix = ((b >> 5) & 1) == 0;
    in->file = data + file_option_bytes;
    in->size = size - file_option_bytes;
    return true;
}

inline uint8_t file_option_byte0(int gen, int d_mode, const std::vector<int>& list) {
    uint8_t a = static_cast<uint8_t>(gen | (d_mode << 2));
    if (!list.empty()) a |= 8;
    for (int i : list)
        if (i >= 0) a |= static_cast<uint8_t>(1 << (4 + i));
    return a;
}

// The input as a file the library opens by path: an anonymous memory file,
// reached through /proc/self/fd. Nothing touches the disk.
class memory_file {
public:
    memory_file(const uint8_t* data, size_t size) {
        fd_ = memfd_create("velk_fuzz", MFD_CLOEXEC);
        if (fd_ < 0) return;
        size_t done = 0;
        while (done < size) {
            const ssize_t w = write(fd_, data + done, size - done);
            if (w <= 0) {
                close(fd_);
                fd_ = -1;
                return;
            }
            done += static_cast<size_t>(w);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~memory_file() {
        if (fd_ >= 0) close(fd_);
    }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

inline volatile unsigned char touch_sink;

// Reads every byte of [p, p + n): under AddressSanitizer a block shorter than
// n is reported at the first byte past its end.
inline void touch(const void* p, uint64_t n) {
    const volatile unsigned char* b = static_cast<const volatile unsigned char*>(p);
    unsigned char sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum = static_cast<unsigned char>(sum + b[i]);
    touch_sink = sum;
}

// True when `p` is a heap block of exactly n bytes (always true without
// AddressSanitizer, which is the only allocator that keeps the exact size).
inline bool heap_block_is(const void* p, uint64_t n) {
#ifdef VELK_FUZZ_ASAN
    return __sanitizer_get_ownership(p) && __sanitizer_get_allocated_size(p) == n;
#else
    (void)p;
    (void)n;
    return true;
#endif
}

// True when `p` is a heap block of at least n bytes whose bytes past n
// cannot be read (always true without AddressSanitizer): a buffer reused for
// a shorter block.
inline bool heap_block_holds(const void* p, uint64_t n) {
#ifdef VELK_FUZZ_ASAN
    if (!__sanitizer_get_ownership(p)) return false;
    const uint64_t size = __sanitizer_get_allocated_size(p);
    const char* b = static_cast<const char*>(p);
    return size == n || (size > n && __asan_address_is_poisoned(b + n) && __asan_address_is_poisoned(b + size - 1));
#else
    (void)p;
    (void)n;
    return true;
#endif
}

}  // namespace velk_fuzz

#include <cstdio>
#include <cstdlib>

namespace velk_fuzz {

// The libFuzzer side: a broken invariant is a crash with its text.
inline void report(const char* fault) {
    if (fault == nullptr) return;
    fprintf(stderr, "velk_fuzz: invariant broken: %s\n", fault);
    abort();
}

}  // namespace velk_fuzz
