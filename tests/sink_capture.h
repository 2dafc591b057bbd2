// A message sink for tests that keeps every line it gets, and a run of one
// action both ways: with the default streams captured, and into the sink.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "velk_message.h"

namespace sink_test {

struct line {
    int level;
    int stream;
    std::string text;
    bool operator==(const line& o) const { return level == o.level && stream == o.stream && text == o.text; }
};

inline void PrintTo(const line& l, std::ostream* os) {
    *os << "{" << l.level << ", " << l.stream << ", \"" << l.text << "\"}";
}

struct collector {
    std::mutex m;
    std::vector<line> lines;

    static void sink(void* user, int level, int stream, const char* text, size_t length) {
        auto* c = static_cast<collector*>(user);
        std::lock_guard<std::mutex> g(c->m);
        c->lines.push_back({level, stream, std::string(text, length)});
    }
    void install() { ASSERT_EQ(velk_set_message_sink(&collector::sink, this), 0); }
};

// What the lines of `stream` show on a terminal: each with its line end
// (the last one too, even if it came without: compare with shown()).
inline std::string joined(const std::vector<line>& lines, int stream) {
    std::string t;
    for (const line& l : lines)
        if (l.stream == stream) t += l.text + "\n";
    return t;
}
inline std::string shown(const std::string& captured) {
    return captured.empty() || captured.back() == '\n' ? captured : captured + "\n";
}

// A collector installed for a scope (the default sink again at its end,
// also when an assertion leaves the scope early).
struct collecting {
    collector c;
    collecting() { c.install(); }
    ~collecting() { velk_set_message_sink(nullptr, nullptr); }
    collecting(const collecting&) = delete;
    collecting& operator=(const collecting&) = delete;
};

struct both_ways {
    std::string out, err;     // with the default
    std::vector<line> lines;  // with a sink
};

// Runs `action` with the default sink, capturing both streams, then again
// into a collecting sink.
template <class F>
both_ways run_both_ways(F action) {
    both_ways b;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    b.out = testing::internal::GetCapturedStdout();
    b.err = testing::internal::GetCapturedStderr();
    collector c;
    c.install();
    action();
    velk_set_message_sink(nullptr, nullptr);
    b.lines = std::move(c.lines);
    return b;
}

}  // namespace sink_test
