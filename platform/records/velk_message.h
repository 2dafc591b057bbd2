/* Where the library's messages go: error texts, warnings about data not
 * delivered, debug traces and the output of the print functions.
 *
 * With no sink installed (the default) every message is written to the
 * stream it belongs on (standard output or standard error) the moment it is
 * made, exactly as a printf there would write it, partial lines included.
 *
 * An installed sink receives instead each whole line, without its '\n'. A
 * line made by several writes of one thread is assembled for that thread
 * until its '\n' arrives, so lines of different threads never mix; it
 * carries the most severe level among its pieces. What is still pending when
 * the sink is changed or removed is handed to the outgoing sink as a line of
 * its own, and what is pending when a thread ends goes to the sink current
 * then: nothing is dropped. A line begun before a sink was installed stays
 * split: its start went to the stream. A child of fork keeps the sink, and
 * is not held up by a parent thread that was inside it. */
#ifndef VELK_MESSAGE_H
#define VELK_MESSAGE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum velk_message_level {
    VELK_MSG_TRACE,    /* printed only at a debug level (timing traces too) */
    VELK_MSG_INFO,     /* normal output of the print functions and dumps */
    VELK_MSG_WARNING,  /* data not delivered: events, blocks, channels or files skipped */
    VELK_MSG_ERROR     /* a failure reported to the caller */
};

/* The stream a message has always gone to. */
enum velk_message_stream { VELK_MSG_STDOUT = 1, VELK_MSG_STDERR = 2 };

/* One whole line (without its '\n'; `line` is not NUL-terminated and is
 * valid only during the call), its velk_message_level and its
 * velk_message_stream. It may be called from several threads at once (the
 * decoding threads write messages too), so it must be thread-safe itself,
 * and it must not throw. A message the sink causes on its own thread while
 * it runs goes to the stream, not back into the sink. */
typedef void (*velk_message_sink)(void* user, int level, int stream, const char* line, size_t length);

/* Installs `sink` with `user` for the whole process; a null sink restores
 * the default. Returns 0 once no call of the previous sink is running any
 * more (so its `user` may then be released); so do not call it while
 * holding a lock the previous sink takes (a binding releases its
 * interpreter's lock around it). Returns -1, changing nothing, when called
 * from inside a sink. */
int velk_set_message_sink(velk_message_sink sink, void* user);

/* The sink installed now (null for the default), and its user pointer in
 * `*user` when `user` is not null. */
velk_message_sink velk_get_message_sink(void** user);

#ifdef __cplusplus
}
#endif

#endif
