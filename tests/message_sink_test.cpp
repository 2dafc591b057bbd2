// The message sink: a custom sink gets whole lines with their level and
// stream, threads never mix inside a line and lose none, a pending partial
// line is handed over rather than dropped, and with the default the streams
// get exactly what printf would write. Then the channel reader's decoding
// threads report damaged events through it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_util.h"
#include "message_out.h"
#include "message_stream.h"
#include "read_chan_test_support.h"
#include "sanitizers.h"
#include "sink_capture.h"
#include "velk_message.h"

namespace {

using velk_msg::err;
using velk_msg::out;

using sink_test::collector;
using sink_test::line;

// Every test leaves the default installed, whatever it asserted.
class MessageSink : public ::testing::Test {
protected:
    void TearDown() override { velk_set_message_sink(nullptr, nullptr); }
};

using velk_msg::error;
using velk_msg::info;
using velk_msg::trace;
using velk_msg::warning;

TEST_F(MessageSink, WholeLinesWithTheirLevelAndStream) {
    struct scenario {
        const char* name;
        std::function<void()> write;
        std::vector<line> want;
    };
    const std::string strerror_enoent = std::strerror(ENOENT);
    const std::string long_text(2000, 'x');
    const scenario cases[] = {
        {"pieces of one line", [] { out(info, "a %d", 1), out(info, "b"), out(info, "\n"); }, {{info, 1, "a 1b"}}},
        {"lines of one call", [] { err(error, "x\ny\n"); }, {{error, 2, "x"}, {error, 2, "y"}}},
        {"an empty line", [] { out(info, "\n"); }, {{info, 1, ""}}},
        {"the most severe piece", [] { out(trace, "t "), out(warning, "w"), out(info, "\n"); }, {{warning, 1, "t w"}}},
        {"the next line starts afresh", [] { out(error, "e"), out(trace, "\nnext"), out(trace, "\n"); },
         {{error, 1, "e"}, {trace, 1, "next"}}},
        {"streams apart", [] { out(info, "o"), err(error, "e\n"), out(info, "\n"); }, {{error, 2, "e"}, {info, 1, "o"}}},
        {"to stderr by file", [] { velk_msg::to(stderr, warning, "%s\n", "w"); }, {{warning, 2, "w"}}},
        {"perror", [] { errno = ENOENT, velk_msg::perror(error, "open"); }, {{error, 2, "open: " + strerror_enoent}}},
        {"perror unnamed", [] { errno = ENOENT, velk_msg::perror(error, ""); }, {{error, 2, strerror_enoent}}},
        {"a flush keeps the line whole", [] { out(info, "a"), velk_msg::flush_out(), out(info, "b\n"); },
         {{info, 1, "ab"}}},
        {"longer than the stack buffer", [&] { out(info, "%s\n", long_text.c_str()); }, {{info, 1, long_text}}},
        {"stream insertions", [] { velk_msg::cerr(error) << "n= " << 5 << std::flush << " end" << std::endl; },
         {{error, 2, "n= 5 end"}}},
        {"an operand's own message keeps its place",
         [] { velk_msg::cout(info) << "a " << (out(info, "b "), "c") << std::endl; }, {{info, 1, "a b c"}}},
        {"a library print", [] {
             velk_zip_header z{};
             z.zip_flags = VELK_ZIP_FLAG_ZLIB;
             print_velk_zip_header(&z);
         },
         {{info, 1, "ZIP HEADER flags:0x00000001 (zlib) orig_length:0 zipp_length:0"}}},
    };
    for (const scenario& s : cases) {
        SCOPED_TRACE(s.name);
        collector c;
        c.install();
        s.write();
        velk_set_message_sink(nullptr, nullptr);
        EXPECT_EQ(c.lines, s.want);
    }
}

TEST_F(MessageSink, StreamInsertionsFollowTheCallersFormat) {
    collector c;
    c.install();
    std::cout << std::hex;
    velk_msg::cout(info) << 255 << "\n";
    std::cout << std::dec;
    velk_set_message_sink(nullptr, nullptr);
    EXPECT_EQ(c.lines, (std::vector<line>{{info, 1, "ff"}}));
}

// The default after a sink was installed and removed: the same bytes as
// printf, interleaved with the caller's own output in call order.
TEST_F(MessageSink, DefaultRestoredWritesWhatPrintfWrites) {
    collector c;
    c.install();
    out(info, "to the sink\n");
    velk_set_message_sink(nullptr, nullptr);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::printf("[caller]");
    out(info, "a %d", 1);
    std::printf("[caller]\n");
    err(error, "e %s\n", "x");
    velk_msg::cout(info) << std::hex << 255 << std::dec << " " << 1.5 << std::endl;
    errno = ENOENT;
    velk_msg::perror(error, "open");
    velk_zip_header z{};
    print_velk_zip_header(&z);
    out(info, "no line end");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[caller]a 1[caller]\nff 1.5\nZIP HEADER flags:0x00000000 (unknown) orig_length:0 zipp_length:0\n"
              "no line end");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "e x\nopen: " + std::string(std::strerror(ENOENT)) + "\n");
    EXPECT_EQ(c.lines, (std::vector<line>{{info, 1, "to the sink"}}));
}

TEST_F(MessageSink, APendingPartialLineIsHandedOverNotDropped) {
    collector first, second;
    first.install();
    out(warning, "half");
    second.install();  // the outgoing sink gets what was pending
    std::thread([] { err(warning, "left at thread end"); }).join();
    out(info, "last");
    velk_set_message_sink(nullptr, nullptr);
    EXPECT_EQ(first.lines, (std::vector<line>{{warning, 1, "half"}}));
    EXPECT_EQ(second.lines, (std::vector<line>{{warning, 2, "left at thread end"}, {info, 1, "last"}}));
}

// A sink that writes a message itself: it reaches the stream, not the sink
// again, and the sink cannot be changed from inside.
TEST_F(MessageSink, InsideTheSinkMessagesGoToTheStream) {
    struct reentrant {
        collector c;
        int set_result = 0;
        static void sink(void* user, int level, int stream, const char* text, size_t length) {
            auto* r = static_cast<reentrant*>(user);
            out(info, "inside\n");
            r->set_result = velk_set_message_sink(nullptr, nullptr);
            collector::sink(&r->c, level, stream, text, length);
        }
    } r;
    ASSERT_EQ(velk_set_message_sink(&reentrant::sink, &r), 0);
    testing::internal::CaptureStdout();
    out(info, "outside\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "inside\n");
    EXPECT_EQ(r.set_result, -1);
    void* user = nullptr;
    EXPECT_EQ(velk_get_message_sink(&user), &reentrant::sink);
    EXPECT_EQ(user, &r);
    EXPECT_EQ(r.c.lines, (std::vector<line>{{info, 1, "outside"}}));
}

// Threads writing lines in pieces at once, as the decoding threads do, on
// both streams: every line arrives whole, once, and each thread's lines in
// the order it wrote them.
TEST_F(MessageSink, ThreadsNeverMixInsideALine) {
    constexpr int threads = 8, lines = 400;
    collector c;
    c.install();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < lines; ++i) {
                const int stream = (t + i) % 2 + 1;
                const auto piece = stream == 1 ? &out : &err;
                piece(warning, "thread %d ", t);
                piece(trace, "line %d", i);
                piece(trace, " end\n");
            }
        });
    for (std::thread& t : pool) t.join();
    velk_set_message_sink(nullptr, nullptr);

    ASSERT_EQ(c.lines.size(), size_t(threads * lines));
    std::vector<int> next(threads, 0);
    for (const line& l : c.lines) {
        int t = -1, i = -1, used = 0;
        ASSERT_EQ(std::sscanf(l.text.c_str(), "thread %d line %d end%n", &t, &i, &used), 2) << l.text;
        ASSERT_EQ(size_t(used), l.text.size()) << l.text;
        ASSERT_TRUE(t >= 0 && t < threads) << l.text;
        EXPECT_EQ(i, next[size_t(t)]++) << l.text;
        EXPECT_EQ(l.stream, (t + i) % 2 + 1) << l.text;
        EXPECT_EQ(l.level, warning) << l.text;
    }
    for (int n : next) EXPECT_EQ(n, lines);
}

// A fork while another thread is inside the sink: the child, which has no
// such thread, still writes to the sink and can change it.
TEST_F(MessageSink, AChildOfForkIsNotHeldByAParentThreadInTheSink) {
#if defined(VELK_TEST_TSAN)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a threaded process";
#else
    struct blocking {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, released = false;
        std::vector<std::string> got;
        static void sink(void* user, int, int, const char* text, size_t length) {
            auto* b = static_cast<blocking*>(user);
            std::unique_lock<std::mutex> l(b->m);
            b->got.emplace_back(text, length);
            if (b->got.back() != "hold") return;
            b->entered = true;
            b->cv.notify_all();
            b->cv.wait(l, [b] { return b->released; });
        }
    } b;
    ASSERT_EQ(velk_set_message_sink(&blocking::sink, &b), 0);
    std::thread holder([] { out(info, "hold\n"); });
    {
        std::unique_lock<std::mutex> l(b.m);
        b.cv.wait(l, [&] { return b.entered; });
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        out(info, "in the child\n");
        const bool reached = b.got.back() == "in the child";
        _exit(velk_set_message_sink(nullptr, nullptr) == 0 && reached ? 0 : 1);
    }
    int status = -1;
    pid_t done = 0;
    for (int i = 0; i < 3000 && done == 0; ++i) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) usleep(10000);
    }
    if (done == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    EXPECT_EQ(done, child) << "the child hangs";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    {
        std::lock_guard<std::mutex> l(b.m);
        b.released = true;
    }
    b.cv.notify_all();
    holder.join();
#endif
}

// Damaged events decoded by four pool threads at once: each skipped event is
// told in whole warning lines (the decompressor's unfinished line and the
// decoder's own come together, as a terminal shows them), and nothing of the
// decoding reaches the streams.
template <class G>
class MessageSinkDecode : public MessageSink {};
TYPED_TEST_SUITE(MessageSinkDecode, rc_test::all_generations);

TYPED_TEST(MessageSinkDecode, SkippedEventsAreWarningLines) {
    rc_test::loaded_file<TypeParam> f({rc_test::chan("Z", VELK_BLOCK_SPECT_FLOAT, rc_test::compression::zlib)}, 40);
    const velk_test::channel_layout& c = f.channel("Z");
    for (size_t n : {3, 17, 31}) velk_test::corrupt(f.layout.path, int64_t(c.data[n] + 12), {0xde, 0xad, 0xbe, 0xef});
    ASSERT_EQ(f.load(), 0);
    velk_daq_read_chan_t<TypeParam> r(&f.set, "Z", -1);
    ASSERT_FALSE(r.set_number_of_threads(4));
    collector sink;
    sink.install();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(rc_test::start_and_wait(r), 0);
    r.clean();
    velk_set_message_sink(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::vector<int> skipped;
    int failed = 0;
    for (const line& l : sink.lines) {
        EXPECT_EQ(l.level, warning) << l.text;
        EXPECT_EQ(l.stream, 1) << l.text;
        unsigned long tid = 0;
        int event = -1, used = 0;
        if (std::sscanf(l.text.c_str(), "make_zlib() -  !!!! inflate() returnd -3 !!!!Failed to uncompress PID %lu!!!%n",
                        &tid, &used) == 1 &&
            size_t(used) == l.text.size()) {
            ++failed;
        } else if (std::sscanf(l.text.c_str(), "Z: event %d of ", &event) == 1 &&
                   l.text == "Z: event " + std::to_string(event) + " of " + f.layout.path +
                                 " skipped, its compressed data do not decompress") {
            skipped.push_back(event);
        } else {
            ADD_FAILURE() << "unexpected line: " << l.text;
        }
    }
    EXPECT_EQ(failed, 3);
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<int>{3, 17, 31}));
}

}  // namespace
