// printf-style messages: straight to the stream without a sink (the same
// call as before, so the same bytes in the same order as the caller's own
// output), formatted for the sink otherwise.
#include "message_out.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

namespace {

int stream_of(FILE* f) { return f == stderr ? VELK_MSG_STDERR : VELK_MSG_STDOUT; }

// A text longer than the stack buffer: formatted again, on the heap.
void format_long(int level, FILE* f, size_t n, const char* format, va_list ap) {
    std::string big;
    try {
        big.resize(n + 1);
    } catch (const std::bad_alloc&) {
        std::vfprintf(f, format, ap);  // no room to format: the stream shows it
        return;
    }
    std::vsnprintf(&big[0], big.size(), format, ap);
    velk_msg::emit(level, stream_of(f), big.data(), n);
}

void format_to_sink(int level, FILE* f, const char* format, va_list ap) {
    char small[512];
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    // (A format the C library refuses, n < 0, prints nothing with printf either.)
    if (n >= 0 && size_t(n) < sizeof small)
        velk_msg::emit(level, stream_of(f), small, size_t(n));
    else if (n >= 0)
        format_long(level, f, size_t(n), format, again);
    va_end(again);
}

void write(FILE* f, int level, const char* format, va_list ap) {
    if (velk_msg::sink_installed())
        format_to_sink(level, f, format, ap);
    else
        std::vfprintf(f, format, ap);
}

}  // namespace

namespace velk_msg {

void out(int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write(stdout, level, format, ap);
    va_end(ap);
}

void err(int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write(stderr, level, format, ap);
    va_end(ap);
}

void to(FILE* f, int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    if (f == stdout || f == stderr)
        write(f, level, format, ap);
    else
        std::vfprintf(f, format, ap);
    va_end(ap);
}

void perror(int level, const char* what) {
    if (!sink_installed()) {
        ::perror(what);
        return;
    }
    const int e = errno;
    const bool named = what != nullptr && *what != '\0';
    err(level, "%s%s%s\n", named ? what : "", named ? ": " : "", std::strerror(e));
}

void flush_out() {
    if (!sink_installed()) std::fflush(stdout);
}

}  // namespace velk_msg
