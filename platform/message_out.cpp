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

// Formats into a stack buffer, or on the heap when the text is longer.
void format_to_sink(int level, FILE* f, const char* format, va_list ap) {
    char small[512];
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    if (n < 0) {
        va_end(again);
        return;  // a format the C library refuses prints nothing with printf either
    }
    if (size_t(n) < sizeof small) {
        velk_msg::emit(level, stream_of(f), small, size_t(n));
    } else {
        try {
            std::string big(size_t(n) + 1, '\0');
            std::vsnprintf(&big[0], big.size(), format, again);
            velk_msg::emit(level, stream_of(f), big.data(), size_t(n));
        } catch (const std::bad_alloc&) {
            std::vfprintf(f, format, again);  // no room to format: the stream shows it
        }
    }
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
