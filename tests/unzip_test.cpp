// make_zlib and make_lzo on real compressed blocks, capacity limits and bad
// parameters.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "velk_daq_unzip.h"

namespace {

// Checks the two decompressors against blocks packed here with zlib and LZO themselves. sample
// makes repeatable input, the pack helpers compress it, and unpack calls make_zlib or make_lzo
// behind one signature, so the UnzipTest cases run for both. The length argument carries the
// capacity in and the restored size out, and a failure must leave it as it was. A separate test
// compares make_zlib with a plain zlib inflate on damaged streams.
std::vector<unsigned char> sample(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    return v;
}

std::vector<unsigned char> zlib_pack(const std::vector<unsigned char>& in) {
    // compressBound gives the worst-case size, so compress2 cannot run out of room. n goes in as
    // the capacity and comes back as the packed size, to which the vector is then cut.
    uLongf n = compressBound(in.size());
    std::vector<unsigned char> out(n);
    EXPECT_EQ(compress2(out.data(), &n, in.data(), in.size(), 6), Z_OK);
    out.resize(n);
    return out;
}

std::vector<unsigned char> lzo_pack(const std::vector<unsigned char>& in) {
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    // Room for LZO's worst case, where the packed data is longer than the input: a 1-byte block
    // gets 1 + 0 + 64 + 3 = 68 bytes.
    std::vector<unsigned char> out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<unsigned char> wrk(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = out.size();
    EXPECT_EQ(lzo1x_1_compress(in.data(), in.size(), out.data(), &n, wrk.data()), LZO_E_OK);
    out.resize(n);
    return out;
}

// Runs one decompressor; `lzo` selects make_lzo.
bool unpack(bool lzo, const std::vector<unsigned char>& in, unsigned char* dest, int* dlen) {
    // A fresh work buffer per call, so threads do not share one. It has at least one byte, because
    // data() of an empty vector may be null.
    std::vector<unsigned char> work(static_cast<size_t>(*dlen > 0 ? *dlen : 1));
    return lzo ? make_lzo(in.data(), static_cast<int>(in.size()), dest, dlen, work.data())
               : make_zlib(in.data(), static_cast<int>(in.size()), dest, dlen);
}

// The parameter picks the compressor, true for LZO, and pack must agree with the flag the tests
// pass to unpack.
class UnzipTest : public ::testing::TestWithParam<bool> {
protected:
    std::vector<unsigned char> pack(const std::vector<unsigned char>& in) {
        return GetParam() ? lzo_pack(in) : zlib_pack(in);
    }
};

TEST_P(UnzipTest, RestoresTheBlockExactly) {
    for (size_t n : {1u, 4096u, 512u * 1024u}) {
        const auto data = sample(n);
        const auto packed = pack(data);
        std::vector<unsigned char> out(n);
        // The capacity is exactly the block size, so a decompressor that needs spare room would
        // fail here.
        int dlen = static_cast<int>(n);
        ASSERT_FALSE(unpack(GetParam(), packed, out.data(), &dlen)) << n;
        EXPECT_EQ(dlen, static_cast<int>(n));
        EXPECT_EQ(out, data);
    }
}

TEST_P(UnzipTest, TooSmallCapacityFailsWithoutWritingPastIt) {
    const auto data = sample(10000);
    const auto packed = pack(data);
    // The buffer really has 10064 bytes but the call is told 5000. A write past the limit stays
    // inside the vector and shows up as a byte that is no longer 0xab.
    std::vector<unsigned char> out(10000 + 64, 0xab);
    int dlen = 5000;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(unpack(GetParam(), packed, out.data(), &dlen));
    const std::string msg = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dlen, 5000);  // unchanged on failure
    for (size_t i = 5000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xab) << i;
    EXPECT_NE(msg.find(GetParam() ? "make_lzo - internal error - decompression failed:"
                                   : "make_zlib() -  !!!! inflate() returnd"),
              std::string::npos)
        << msg;
}

TEST_P(UnzipTest, InvalidParametersFailBeforeAnyLibraryCall) {
    const auto packed = pack(sample(100));
    unsigned char out[128];
    const char* msg = GetParam() ? "make_lzo() invalid parameter(s)\n" : "make_zlib() invalid parameter(s)\n";
    // Each case spoils one parameter and keeps the rest valid, so the failure can be put down to
    // that one: null source, zero length, null destination, zero capacity, negative length.
    struct Case {
        const void* start;
        int slen;
        void* dest;
        int cap;
    } cases[] = {{nullptr, 10, out, 128}, {packed.data(), 0, out, 128}, {packed.data(), 10, nullptr, 128},
                 {packed.data(), 10, out, 0}, {packed.data(), -1, out, 128}};
    for (const Case& c : cases) {
        int dlen = c.cap;
        testing::internal::CaptureStdout();
        // Called directly because unpack takes its source from a vector and could not pass the
        // null pointer case unchanged.
        const bool failed = GetParam() ? make_lzo(c.start, c.slen, c.dest, &dlen, out)
                                       : make_zlib(c.start, c.slen, c.dest, &dlen);
        EXPECT_TRUE(failed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), msg);
        EXPECT_EQ(dlen, c.cap);
    }
}

TEST_P(UnzipTest, GarbageInputFails) {
    auto junk = sample(300);
    junk[0] = 0xff;  // neither a zlib header nor a valid LZO stream start
    std::vector<unsigned char> out(4096);
    int dlen = 4096;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(unpack(GetParam(), junk, out.data(), &dlen));
    testing::internal::GetCapturedStdout();
}

TEST_P(UnzipTest, SafeFromManyThreadsAtOnce) {
    const auto data = sample(64 * 1024);
    const auto packed = pack(data);
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes its own element, so no lock is needed, and the
    // main thread reads them after the joins.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Output and length belong to the thread, while packed and data are shared and only
            // read.
            std::vector<unsigned char> out(data.size());
            for (int k = 0; k < 20; ++k) {
                int dlen = static_cast<int>(out.size());
                if (!unpack(GetParam(), packed, out.data(), &dlen) && out == data) ++ok[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 20);
}

// A stream's result and message, as zlib's single inflate gives them: what
// make_zlib answered before it inflated with libdeflate.
struct zlib_answer {
    bool failed;
    int dlen;
    std::string msg;
};

// Gives zlib's own answer for one inflate call, in the form make_zlib reports it.
zlib_answer zlib_reference(const std::vector<unsigned char>& in, int cap) {
    std::vector<unsigned char> out(static_cast<size_t>(cap));
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(cap);
    const int e = inflate(&zs, Z_NO_FLUSH);
    const int n = static_cast<int>(zs.total_out);
    inflateEnd(&zs);
    // Anything but Z_STREAM_END is a failure, even Z_OK: with a capacity of 19999 for 20000 bytes,
    // inflate makes progress and returns 0 without reaching the end. The length is then the
    // capacity, as make_zlib leaves it unchanged.
    if (e == Z_STREAM_END) return {false, n, ""};
    return {true, cap, "make_zlib() -  !!!! inflate() returnd " + std::to_string(e) + " !!!!"};
}

// Damaged and unusual streams: make_zlib must answer exactly as zlib did,
// the Adler-32 still verified, trailing bytes and spare capacity accepted.
TEST(MakeZlib, AnswersEveryStreamAsZlibDoes) {
    const auto data = sample(20000);
    const auto good = zlib_pack(data);
    struct Case {
        const char* what;
        std::vector<unsigned char> in;
        int cap;
    };
    // Changes a copy, so the damage of one case does not carry over to the next.
    auto with = [&](auto change) {
        auto v = good;
        change(v);
        return v;
    };
    // A zlib stream is two header bytes, the deflate data and a four-byte Adler-32. So back() is
    // in the checksum, cutting two bytes leaves half of it, and v[1] holds the header check bits
    // and, as 0x20, the dictionary flag. Setting that flag alone also makes the header check fail.
    const std::vector<Case> cases = {
        {"intact", good, 20000},
        {"spare capacity", good, 30000},
        {"too small", good, 19999},
        {"bytes after the end", with([](auto& v) { v.insert(v.end(), {1, 2, 3, 4}); }), 20000},
        {"checksum", with([](auto& v) { v.back() ^= 1; }), 20000},
        {"truncated checksum", with([](auto& v) { v.resize(v.size() - 2); }), 20000},
        {"truncated data", with([](auto& v) { v.resize(v.size() / 2); }), 20000},
        {"header check", with([](auto& v) { v[1] ^= 1; }), 20000},
        {"preset dictionary", with([](auto& v) { v[1] = static_cast<unsigned char>(v[1] | 0x20); }), 20000},
        {"data", with([](auto& v) { v[v.size() / 2] ^= 0x5a; }), 20000},
    };
    for (const Case& c : cases) {
        const zlib_answer want = zlib_reference(c.in, c.cap);
        std::vector<unsigned char> out(static_cast<size_t>(c.cap));
        int dlen = c.cap;
        testing::internal::CaptureStdout();
        const bool failed = make_zlib(c.in.data(), static_cast<int>(c.in.size()), out.data(), &dlen);
        // On success the reference message is empty, so this also requires that make_zlib prints
        // nothing.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want.msg) << c.what;
        EXPECT_EQ(failed, want.failed) << c.what;
        EXPECT_EQ(dlen, want.dlen) << c.what;
        if (!failed) {
            // Compares the 20000 restored bytes and not the whole buffer, which is longer in the
            // spare capacity case.
            EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << c.what;
        }
    }
}

// The generator turns the flag into a readable test name suffix.
INSTANTIATE_TEST_SUITE_P(Compressors, UnzipTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "lzo" : "zlib"; });

}  // namespace
