// The library's own way to write a message: printf-style, to the stream the
// message belongs on, through the process's message sink (velk_message.h).
// With no sink installed each call is the printf, puts, perror or fflush it
// replaces, byte for byte. Not installed: the library's internal interface.
#pragma once

#include <cstddef>
#include <cstdio>

#include "velk_message.h"

#if defined(__GNUC__)
#define VELK_MSG_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VELK_MSG_PRINTF(f, a)
#endif

namespace velk_msg {

enum level : int {
    trace = VELK_MSG_TRACE,
    info = VELK_MSG_INFO,
    warning = VELK_MSG_WARNING,
    error = VELK_MSG_ERROR,
};

// What went to standard output and standard error with printf.
void out(int level, const char* format, ...) VELK_MSG_PRINTF(2, 3);
void err(int level, const char* format, ...) VELK_MSG_PRINTF(2, 3);
// To `f`: standard output and standard error as above; any other file is the
// caller's own output and is written directly.
void to(FILE* f, int level, const char* format, ...) VELK_MSG_PRINTF(3, 4);
// perror(what) on standard error, with errno as it is at the call.
void perror(int level, const char* what);
// fflush(stdout) when no sink is installed; a sink gets whole lines only.
void flush_out();

// Whether a sink is installed now.
bool sink_installed();
// Text already formatted, `length` bytes, for stream 1 or 2 (the streams of
// velk_message_stream); written to that stream when no sink is installed.
void emit(int level, int stream, const char* text, size_t length);

}  // namespace velk_msg
