// The process's message sink and the per-thread assembly of whole lines.
//
// Locking: a thread delivering holds the sink lock shared for as long as it
// touches its own pending lines and calls the sink; changing the sink holds
// it exclusively, so it waits for every call in flight and may then empty
// every thread's pending lines itself. The registry of threads has a mutex
// of its own, taken after the sink lock.
#include "velk_message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <vector>

#include "message_out.h"

namespace {

struct pending_line {
    std::string text;
    int level = VELK_MSG_TRACE;
};

struct thread_lines {
    pending_line line[2];  // standard output, standard error
    thread_lines();
    ~thread_lines();
};

struct sink_state {
    std::shared_mutex lock;
    velk_message_sink sink = nullptr;
    void* user = nullptr;
    std::mutex threads_lock;
    std::vector<thread_lines*> threads;
};

// Read without a lock by every message: false keeps the default's cost to
// one load.
std::atomic<bool> installed{false};
// Set while this thread runs the sink: what it writes then goes to the stream.
thread_local bool in_sink = false;
thread_local thread_lines* my_lines = nullptr;

// Never destroyed: threads may still write after static destruction began.
sink_state* current = nullptr;
std::once_flag made;

// A child of fork has only the forking thread: a lock another thread of the
// parent held (one inside the sink, say) would never be released there, so
// the child goes on with a state of its own, with the same sink.
void renew_in_child() {
    auto* s = new sink_state;
    s->sink = current->sink;
    s->user = current->user;
    if (my_lines != nullptr) s->threads.push_back(my_lines);
    current = s;
}

sink_state& state() {
    std::call_once(made, [] {
        current = new sink_state;
        pthread_atfork(nullptr, nullptr, &renew_in_child);
    });
    return *current;
}

FILE* stream_file(int stream) { return stream == VELK_MSG_STDERR ? stderr : stdout; }

void call_sink(const sink_state& s, int level, int stream, const char* line, size_t length) {
    struct guard {
        guard() { in_sink = true; }
        ~guard() { in_sink = false; }
    } g;
    s.sink(s.user, level, stream, line, length);
}

// Hands a pending partial line over as a line of its own.
void hand_over(const sink_state& s, pending_line& p, int stream) {
    if (p.text.empty()) return;
    call_sink(s, p.level, stream, p.text.data(), p.text.size());
    p.text.clear();
}

thread_lines::thread_lines() {
    sink_state& s = state();
    std::lock_guard<std::mutex> g(s.threads_lock);
    s.threads.push_back(this);
    my_lines = this;
}

thread_lines::~thread_lines() {
    sink_state& s = state();
    {
        std::shared_lock<std::shared_mutex> g(s.lock);
        for (int i = 0; i < 2; ++i) {
            if (s.sink != nullptr) hand_over(s, line[i], i + 1);
        }
    }
    std::lock_guard<std::mutex> g(s.threads_lock);
    const auto at = std::find(s.threads.begin(), s.threads.end(), this);
    if (at != s.threads.end()) s.threads.erase(at);
    my_lines = nullptr;
}

// Created on a thread's first message through a sink.
thread_lines& mine() {
    thread_local thread_lines t;
    return t;
}

// Appends `text` to this thread's pending line of `stream` and hands every
// completed line to the sink. Holds the sink lock shared.
void assemble(const sink_state& s, int level, int stream, const char* text, size_t length) {
    pending_line& p = mine().line[stream - 1];
    p.level = p.text.empty() ? level : std::max(p.level, level);
    p.text.append(text, length);
    size_t start = 0;
    for (size_t nl; (nl = p.text.find('\n', start)) != std::string::npos; start = nl + 1)
        call_sink(s, p.level, stream, p.text.data() + start, nl - start);
    if (start == 0) return;
    p.text.erase(0, start);
    p.level = level;  // what is left came from this piece alone
}

// True when the sink took the text.
bool to_sink(int level, int stream, const char* text, size_t length) {
    if (in_sink) return false;
    sink_state& s = state();
    std::shared_lock<std::shared_mutex> g(s.lock);
    if (s.sink == nullptr) return false;  // removed since the caller looked
    try {
        assemble(s, level, stream, text, length);
    } catch (const std::bad_alloc&) {
        return false;  // no room to assemble: the stream shows the text
    }
    return true;
}

}  // namespace

namespace velk_msg {

bool sink_installed() { return installed.load(std::memory_order_acquire); }

void emit(int level, int stream, const char* text, size_t length) {
    if (sink_installed() && to_sink(level, stream, text, length)) return;
    std::fwrite(text, 1, length, stream_file(stream));
}

}  // namespace velk_msg

int velk_set_message_sink(velk_message_sink sink, void* user) {
    if (in_sink) return -1;  // its own shared hold would never let go
    sink_state& s = state();
    std::unique_lock<std::shared_mutex> g(s.lock);
    if (s.sink != nullptr) {
        std::lock_guard<std::mutex> t(s.threads_lock);
        for (thread_lines* l : s.threads)
            for (int i = 0; i < 2; ++i) hand_over(s, l->line[i], i + 1);
    }
    s.sink = sink;
    s.user = user;
    installed.store(sink != nullptr, std::memory_order_release);
    return 0;
}

velk_message_sink velk_get_message_sink(void** user) {
    sink_state& s = state();
    // Inside a sink this thread holds the lock shared already.
    std::shared_lock<std::shared_mutex> g(s.lock, std::defer_lock);
    if (!in_sink) g.lock();
    if (user != nullptr) *user = s.user;
    return s.sink;
}
