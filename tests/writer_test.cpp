// The test writer and velk_daq_mkfiles: argument errors, channel presence
// (every / offset, gaps, event types), numbering and names across the files
// of a run, compressed blocks, content, and the damage helpers.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "byte_order.h"
#include "test_dirs.h"
#include "velk_writer.h"

namespace {

using namespace velk_test;
namespace fs = std::filesystem;

// Runs the writer two ways, as the command-line tool through the shell and as a library call, and
// checks the files byte by byte. The library tests fill a run_spec, call write_run or write_file,
// and use the returned file_layout to find blocks and table entries in the bytes read back.
// Expected values come from the library's expected_ functions or are worked out by hand. All
// output goes below one temporary directory per test, with data files in its out subdirectory.
class WriterTest : public ::testing::Test {
protected:
    struct cli_result {
        int status;
        std::string out, err;
    };
    cli_result run_cli(const std::string& args) {
        // The captured output lies beside out and not in it, so it does not mix with the data
        // files.
        const std::string out = dir_ + "/.out", err = dir_ + "/.err";
        const int rc = std::system((std::string(VELK_MKFILES) + " " + args + " >" + out + " 2>" + err).c_str());
        // WEXITSTATUS means something only after a normal exit; otherwise the status is -1, which
        // no expected status matches.
        cli_result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Channels start uncompressed; tests that need compression, samples or another event type
    // change the returned spec.
    static channel_spec chan(const std::string& name, int type, int every = 1, int offset = 0) {
        channel_spec c = velk_test::make_channel(name, type, velk_test::compression::plain, every);
        c.offset = offset;
        return c;
    }
    // Sets just the generation and directory, so the tests rely on the run_spec defaults for the
    // rest, such as first event 1, ten events per file and 100 ms between events.
    run_spec run(generation g) const {
        run_spec r;
        r.gen = g;
        r.dir = dir_ + "/out";
        return r;
    }
    size_t raw_files() const {
        size_t n = 0;
        // Iterating a missing directory would throw, and a rejected command line may never have
        // created it; that counts as 0 files.
        if (fs::exists(dir_ + "/out"))
            for (const auto& e : fs::directory_iterator(dir_ + "/out")) n += e.path().extension() == ".raw";
        return n;
    }

    // Must stay declared before dir_, which is initialized from it: members are constructed in
    // declaration order.
    velk_test::temp_dir tmp_;
    const std::string dir_ = tmp_.path();
};

TEST_F(WriterTest, BadArgumentsExitNonZeroWithTheirReason) {
    const std::string name32(32, 'n');
    // D stands for the output directory and is replaced in the loop. In the last case the first
    // event still fits 32 bits, but the second would be 4294967296, one too many for a 2010 file.
    const struct {
        const char* args;
        std::string message;
    } cases[] = {
        {"--dir D --channel A,6", "--generation is required"},
        {"--generation 2009 --dir D", "--generation must be legacy, 2010 or 2024"},
        {"--generation legacy --channel A,6", "--dir is required"},
        {"--generation legacy --dir D --channel A,NOPE", "channel 'A': unknown data type 'NOPE'"},
        {"--generation legacy --dir D --channel A,99", "unknown data type '99'"},
        {"--generation legacy --dir D --channel A", "--channel needs NAME,TYPE"},
        {"--generation 2010 --dir D --channel A,DEV_FLOAT_4,members=3", "DEV_FLOAT_4 has 4 member(s), members=3"},
        {"--generation 2010 --dir D --channel A,SPECT_INT16,members=2", "SPECT_INT16 has 1 member(s), members=2"},
        {"--generation legacy --dir D --channel A,6 --channel A,7", "duplicate channel name 'A'"},
        {"--generation 2024 --dir D --channel A,6,every=3,offset=3", "offset=3 must lie in 0 .. every-1"},
        {"--generation 2024 --dir D --channel A,6,every=0", "every=0 must be at least 1"},
        {"--generation 2024 --dir D --channel A,6,fast", "channel 'A': unknown option 'fast'"},
        {"--generation 2024 --dir D --channel A,13,bpp=5", "bpp=5 must lie in 1 .. 4"},
        {"--generation 2024 --dir D --channel A,6,evtype=32", "evtype=32 must lie in 0 .. 31"},
        {"--generation 2024 --dir D --channel A,6,samples=x", "bad number 'x' for channel 'A' samples="},
        {"--generation 2024 --dir D --channel A:1,6", "must not contain ':'"},
        {"--generation 2024 --dir D --run -1", "bad number '-1' for --run"},
        {"--generation 2024 --dir D --files 0", "--files must be at least 1"},
        {"--generation 2024 --dir D --bogus 1", "unknown option '--bogus'"},
        {"--generation 2024 --dir D --files", "missing value for --files"},
        {"--generation 2010 --dir D --first-event 4294967295 --events-per-file 2", "do not fit 2010 files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        // The leading space keeps the search away from type names such as DEV_FLOAT_4, which
        // follow a comma. A case without --dir has no match and runs unchanged.
        const size_t d = args.find(" D");
        if (d != std::string::npos) args.replace(d, 2, " " + dir_ + "/out");
        const cli_result r = run_cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // A rejected command line must leave no data file behind.
        EXPECT_EQ(raw_files(), 0u);
    }
    // The name-length limit is the generation's: 31 characters in legacy files, 255 later.
    const std::string chan = " --channel " + name32 + ",SPECT_FLOAT";
    // 32 characters is one over the legacy limit; the same name must pass for 2010, and 256 is one
    // over the later limit.
    EXPECT_NE(run_cli("--generation legacy --dir " + dir_ + "/out" + chan).err.find("longer than 31 characters"),
              std::string::npos);
    EXPECT_EQ(run_cli("--generation 2010 --dir " + dir_ + "/out" + chan).status, 0);
    EXPECT_EQ(run_cli("--generation 2024 --dir " + dir_ + "/out --channel " + std::string(256, 'n') + ",6").status, 2);
}

// Event numbers run on across the files; each file is named after the time
// of its first event; the tool prints the paths in file order and writes
// the same bytes as the library for the same run.
TEST_F(WriterTest, RunFilesAreNumberedAndNamedInOrder) {
    // The 12 events run from 4294967290 to 4294967301 and so pass 2^32 inside the second file.
    // Four events of 0.5 s make 2 s per file, which gives the names ending in 00, 02 and 04.
    const cli_result r = run_cli("--generation 2024 --dir " + dir_ + "/out --exp ring --stream s2 --run 42 --files 3"
                                 " --events-per-file 4 --first-event 4294967290 --period-us 500000"
                                 " --channel BPM,DEV_INT32_4,lzo,samples=3 --channel T,UPD,every=5");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string d = dir_ + "/out/";
    EXPECT_EQ(r.out, d + "ring_s2_run42_file1_20240101T000000.raw\n" + d + "ring_s2_run42_file2_20240101T000002.raw\n" +
                         d + "ring_s2_run42_file3_20240101T000004.raw\n");
    // The tool's files are read into memory now because the library run below writes to the same
    // directory, which is deleted first.
    std::vector<std::vector<uint8_t>> cli_bytes;
    for (int f = 1; f <= 3; ++f) cli_bytes.push_back(read_file(d + "ring_s2_run42_file" + std::to_string(f) + "_2024010" +
                                                              "1T00000" + std::to_string(2 * f - 2) + ".raw"));
    fs::remove_all(dir_ + "/out");

    // Must match the command line above option by option, or the byte comparison fails.
    run_spec spec = run(generation::g2024);
    spec.exp = "ring";
    spec.stream = "s2";
    spec.run = 42;
    spec.files = 3;
    spec.events_per_file = 4;
    spec.first_event = 4294967290ull;
    spec.period_us = 500000;
    spec.channels = {chan("BPM", VELK_BLOCK_DEV_INT32_4), chan("T", VELK_UPD_BLOCK, 5)};
    spec.channels[0].comp = compression::lzo;
    spec.channels[0].samples = 3;
    std::vector<file_layout> layouts;
    const std::vector<std::string> paths = write_run(spec, &layouts);
    ASSERT_EQ(paths.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_file(paths[f]), cli_bytes[f]);
        const std::vector<uint8_t> b = read_file(paths[f]);
        const file_layout& L = layouts[f];
        ASSERT_EQ(L.events.size(), 4u);
        // Each file takes up where the last one ended: file index 1 starts at 4294967294.
        EXPECT_EQ(L.events.front(), 4294967290ull + 4 * f);
        for (const record_layout& rec : L.records)  // 64-bit event number of a 2024 header at +16
            EXPECT_EQ(velk_bo::load_be64(&b[rec.evhd + 16]), rec.event);
    }
    // T is in events 0, 5, 10 of the run: the first of files 1 and 3, the second of file 2.
    EXPECT_EQ(layouts[1].channel("T")->events, std::vector<uint64_t>{4294967295ull});
    EXPECT_EQ(layouts[2].channel("T")->events, std::vector<uint64_t>{4294967300ull});
}

// Presence by every/offset, channels absent from a file, one event header
// per (event, event type), and pointer-table columns padded with zeros.
TEST_F(WriterTest, EveryOffsetGapsAndEventTypes) {
    run_spec spec = run(generation::legacy);
    spec.files = 2;
    // An event is in a channel when its distance from the first event, modulo every, equals
    // offset. For A, event 2 has distance 1 and 1 mod 3 = 1; for B, event 4 has distance 3 and 3
    // mod 4 = 3. LATE needs distance 15, so it first appears in event 16, in the second file.
    spec.channels = {chan("A", VELK_BLOCK_SPECT_FLOAT, 3, 1), chan("B", VELK_BLOCK_SPECT_INT16, 4, 3),
                     chan("LATE", VELK_BLOCK_EQDATA, 20, 15)};
    spec.channels[1].evtype = 2;  // MACHINE
    std::vector<file_layout> L;
    write_run(spec, &L);
    EXPECT_EQ(L[0].channel("A")->events, (std::vector<uint64_t>{2, 5, 8}));
    EXPECT_EQ(L[0].channel("B")->events, (std::vector<uint64_t>{4, 8}));
    EXPECT_EQ(L[1].channel("A")->events, (std::vector<uint64_t>{11, 14, 17, 20}));
    EXPECT_EQ(L[0].channel("LATE"), nullptr);  // not in the dictionary of a file it is absent from
    EXPECT_EQ(L[1].channel("LATE")->events, std::vector<uint64_t>{16});
    // Events without a channel have no header; event 8 has one per event type.
    std::vector<std::pair<uint64_t, int>> recs;
    for (const record_layout& r : L[0].records) recs.emplace_back(r.event, r.evtype);
    // Event 8 has distance 7, which suits both A (7 mod 3 = 1) and B (7 mod 4 = 3). Their event
    // types differ, so it needs two headers. Events 1, 3, 6 and 7 suit neither.
    EXPECT_EQ(recs, (std::vector<std::pair<uint64_t, int>>{{2, 1}, {4, 2}, {5, 1}, {8, 1}, {8, 2}}));

    const std::vector<uint8_t> b = read_file(L[0].path);
    const channel_layout& B = *L[0].channel("B");
    // The table has as many columns as the fullest channel has events: A has 3. B has 2, so its
    // third column is the padding checked below.
    ASSERT_EQ(L[0].ecpt_maxev(), 3u);
    // Rows count from 0 and keys from 1, hence key - 1. The channel header's position is at +8 in
    // the 16-byte entry.
    EXPECT_EQ(velk_bo::load_be32(&b[L[0].ecpt_entry_pos(B.key - 1, 1) + 8]), B.chhd[1]);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(b[L[0].ecpt_entry_pos(B.key - 1, 2) + k], 0) << k;  // n >= count
    // Legacy dictionary entries are 96 bytes after an 8-byte table header, so key 1 is at +8 and
    // key 2 at +104.
    const uint64_t entry = L[0].cdt.pos + 8 + (B.key - 1) * 96;
    EXPECT_EQ(velk_bo::load_be32(&b[entry + 84]), 1u << 2);  // ev_mask
    EXPECT_EQ(velk_bo::load_be32(&b[entry + 92]), 2u);       // count
    // Index 4 is the (8, 2) pair of the list checked above, the second header of event 8.
    const record_layout& ev8m = L[0].records[4];
    EXPECT_EQ(velk_bo::load_be32(&b[L[0].ecpt_entry_pos(B.key - 1, 1)]), ev8m.evhd);
    // eit_entry is indexed by event type, so 2 is the type given to B.
    EXPECT_EQ(velk_bo::load_be32(&b[L[0].eit_entry[2] + 24]), 8u);  // MACHINE entry: last event 8
}

TEST_F(WriterTest, ExplicitEventNumbers) {
    run_spec spec = run(generation::g2010);
    spec.first_event = 3;
    spec.channels = {chan("A", VELK_BLOCK_SPECT_FLOAT)};
    // write_file gets a complete path here, so the test makes the directory itself.
    fs::create_directories(spec.dir);
    const file_layout L = write_file(spec, spec.dir + "/x.raw", {3, 7, 1000});
    EXPECT_EQ(L.channel("A")->events, (std::vector<uint64_t>{3, 7, 1000}));
    const time_stamp t = event_time(spec, 1000);
    // Event 1000 is 997 periods of 100 ms after first event 3: 99.7 s, split into 99 whole seconds
    // and 700000 microseconds.
    EXPECT_EQ(t.timeup, spec.start_time + 99u);
    EXPECT_EQ(t.timelow, 700000u);
    // Numbers must rise strictly, so a repeat is refused, and so is one below the run's first
    // event.
    EXPECT_THROW(write_file(spec, spec.dir + "/y.raw", {3, 3}), writer_error);
    EXPECT_THROW(write_file(spec, spec.dir + "/y.raw", {2}), writer_error);
}

// Rounds up to a multiple of 4: 301 gives 304, and 304 stays 304.
uint64_t align4(uint64_t v) { return (v + 3) / 4 * 4; }

// Compressed blocks carry a zip header and the plain block's data,
// compressed; both compressors, every generation. Blocks are padded to 4.
TEST_F(WriterTest, CompressedBlocksRoundTrip) {
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    for (generation g : {generation::legacy, generation::g2010, generation::g2024}) {
        SCOPED_TRACE(generation_name(g));
        run_spec spec = run(g);
        spec.events_per_file = 3;
        spec.channels = {chan("P", VELK_BLOCK_DEV_INT16_2), chan("Z", VELK_BLOCK_DEV_INT16_2),
                         chan("L", VELK_BLOCK_DEV_INT16_2)};
        // Two members of 301 two-byte samples make 1204 bytes of plain data per event.
        for (channel_spec& c : spec.channels) c.samples = 301;
        spec.channels[1].comp = compression::zlib;
        spec.channels[2].comp = compression::lzo;
        std::vector<file_layout> L;
        write_run(spec, &L);
        const std::vector<uint8_t> b = read_file(L[0].path);
        const uint64_t H = g == generation::legacy ? 44 : 268;  // channel header; error at H-8, ldata at H-4
        const channel_layout& P = *L[0].channel("P");
        ASSERT_EQ(P.data_len, 2u * 301 * 2);
        for (size_t n = 0; n < 3; ++n) {
            const uint64_t e = P.events[n];
            // The reference for Z and L: they have the same type and sample count, and stored
            // values depend on the event, member and sample but not on the channel.
            const std::vector<uint8_t> plain(b.begin() + P.data[n], b.begin() + P.data[n] + P.data_len);
            EXPECT_EQ(velk_bo::load_be32(&b[P.chhd[n] + H - 8]), 0u);
            // The stored length counts the channel header as well as the data.
            EXPECT_EQ(velk_bo::load_be32(&b[P.chhd[n] + H - 4]), H + P.data_len);
            // Members are stored one after the other, so sample 7 of member 1 is value 301 + 7 =
            // 308, at byte 616.
            EXPECT_EQ(int16_t(velk_bo::load_be16(&plain[2 * (301 + 7)])), expected_int16(e, 1, 7));
            for (const char* name : {"Z", "L"}) {
                const channel_layout& C = *L[0].channel(name);
                // The zip header is three 32-bit words: the compressor (1 for zlib, 2 for LZO),
                // the plain size and the packed size. The packed bytes start at +12.
                const uint8_t* zh = &b[C.data[n]];
                const uint32_t zipp = velk_bo::load_be32(zh + 8);
                // The word that is 0 in a plain block marks the compressed one.
                EXPECT_EQ(velk_bo::load_be32(&b[C.chhd[n] + H - 8]), 0x40000000u);
                EXPECT_EQ(velk_bo::load_be32(&b[C.chhd[n] + H - 4]), H + 12 + zipp);
                EXPECT_EQ(velk_bo::load_be32(zh + 4), P.data_len);
                // The 64 spare bytes let a block that unpacks too long be seen as a wrong size in
                // the comparison with plain.
                std::vector<uint8_t> out(P.data_len + 64);
                if (*name == 'Z') {
                    EXPECT_EQ(velk_bo::load_be32(zh), 1u);
                    uLongf got = out.size();
                    ASSERT_EQ(uncompress(out.data(), &got, zh + 12, zipp), Z_OK);
                    out.resize(got);
                } else {
                    EXPECT_EQ(velk_bo::load_be32(zh), 2u);
                    lzo_uint got = out.size();
                    ASSERT_EQ(lzo1x_decompress_safe(zh + 12, zipp, out.data(), &got, nullptr), LZO_E_OK);
                    out.resize(got);
                }
                EXPECT_EQ(out, plain) << name;
                // A channel's blocks lie back to back, so the next header starts at this block's
                // padded end. The third block has no successor to compare with.
                if (n < 2) {
                    EXPECT_EQ(C.chhd[n + 1], C.chhd[n] + align4(H + 12 + zipp)) << name;
                }
            }
        }
    }
}

// A few types read back as stored: slow blocks in both layouts, the
// environment index, an image's pixels, a device block's member order.
TEST_F(WriterTest, ContentOfSlowEnvironmentImageAndDeviceBlocks) {
    for (generation g : {generation::legacy, generation::g2024}) {
        SCOPED_TRACE(generation_name(g));
        const bool legacy = g == generation::legacy;
        run_spec spec = run(g);
        spec.first_event = 10;
        spec.events_per_file = 2;
        spec.channels = {chan("U", VELK_UPD_BLOCK_2010), chan("E", VELK_ENV_BLOCK_2010), chan("E2", VELK_ENV_BLOCK),
                         chan("I", VELK_BLOCK_IMAGE), chan("D", VELK_BLOCK_DEV_FLOAT_4)};
        spec.channels[3].width = 5;
        spec.channels[3].height = 4;
        spec.channels[3].bpp = 3;
        spec.channels[4].samples = 5;
        std::vector<file_layout> L;
        write_run(spec, &L);
        const std::vector<uint8_t> b = read_file(L[0].path);
        const file_layout& F = L[0];
        // The second of events 10 and 11, which is why the position lists below are read at index
        // 1.
        const uint64_t e = 11;

        const channel_layout& U = *F.channel("U");
        // The same requested type is stored under a different number in each generation.
        EXPECT_EQ(U.type, legacy ? 1 : 33);
        EXPECT_EQ(U.evtype, 3);
        // The slow block begins with the property part that holds the name, and its size differs
        // by generation. Status follows at p, the microseconds at p + 8 and the value at p + 12.
        const uint64_t u = U.data[1], p = legacy ? 80 : 256;  // upd_prop size
        const slow_value v = expected_slow(spec, e);
        EXPECT_STREQ(reinterpret_cast<const char*>(&b[u]), "U");
        EXPECT_EQ(int32_t(velk_bo::load_be32(&b[u + p])), v.status);
        EXPECT_EQ(velk_bo::load_be32(&b[u + p + 8]), v.time.timelow);
        EXPECT_EQ(velk_bo::load_be32(&b[u + p + 12]), 0x40b00000u);  // 5.5f = 0.5 * 11

        const channel_layout& E = *F.channel("E");
        const channel_layout& E2 = *F.channel("E2");
        EXPECT_EQ(E.type, 3);
        EXPECT_EQ(E.evtype, 4);
        // E is the first environment channel and has index 0, so E2 has index 1.
        EXPECT_EQ(velk_bo::load_be32(&b[E2.data[0]]), 1u);  // env_ch_idx
        // After a table header of 8 or 16 bytes come 8-byte pairs of key and index. E's key is at
        // +0, E2's key at +8 and its index at +12.
        const uint64_t eidt = F.eidt.pos + (legacy ? 8 : 16);
        EXPECT_EQ(velk_bo::load_be32(&b[eidt]), E.key);
        EXPECT_EQ(velk_bo::load_be32(&b[eidt + 12]), 1u);
        EXPECT_EQ(velk_bo::load_be32(&b[eidt + 8]), E2.key);

        const channel_layout& I = *F.channel("I");
        // A 40-byte image header and 5 x 4 pixels of 3 bytes make 100 bytes.
        EXPECT_EQ(I.data_len, 40u + 5 * 4 * 3);
        EXPECT_EQ(velk_bo::load_be32(&b[I.data[1]]), 5u);              // width, x start 0
        // The mask keeps the low four bits, so the rest of this word is not checked.
        EXPECT_EQ(velk_bo::load_be32(&b[I.data[1] + 8]) & 0xfu, 3u);   // bytes per pixel
        // Pixels go row by row: (3, 2) is pixel 2 * 5 + 3 = 13, which starts 39 bytes into the
        // pixel data.
        const uint8_t* px = &b[I.data[1] + 40 + (2 * 5 + 3) * 3];      // pixel (3, 2)
        EXPECT_EQ(uint32_t(px[0]) << 16 | px[1] << 8 | px[2], expected_pixel(e, 3, 2, 3));

        const channel_layout& D = *F.channel("D");
        uint32_t bits;
        const float want = expected_float(e, 3, 2);
        // Compares the bit pattern of the float, since the file holds its four bytes in big-endian
        // order.
        std::memcpy(&bits, &want, 4);
        // Sample 2 of member 3 is value 3 * 5 + 2 = 17, at byte 68. Were the members interleaved,
        // another value would be there.
        EXPECT_EQ(velk_bo::load_be32(&b[D.data[1] + (3 * 5 + 2) * 4]), bits);  // member after member
    }
}

TEST_F(WriterTest, DamageHelpersHitTheirTarget) {
    run_spec spec = run(generation::legacy);
    spec.channels = {chan("A", VELK_BLOCK_SPECT_FLOAT)};
    std::vector<file_layout> L;
    const std::string path = write_run(spec, &L).at(0);
    const std::vector<uint8_t> before = read_file(path);

    // A negative offset counts back from the end of the file.
    corrupt(path, -4, {1, 2, 3, 4});  // the legacy trailer
    set_ecpt_entry(L[0], 0, 1, ecpt_field::chhd, 0xdeadbeef);
    corrupt_table(L[0], table_id::cdt, 0, {0});
    // The same three changes made by hand on the original bytes. Comparing whole files also proves
    // that the helpers touched nothing else.
    std::vector<uint8_t> want = before;
    std::copy_n(std::vector<uint8_t>{1, 2, 3, 4}.begin(), 4, want.end() - 4);
    velk_bo::store_be32(&want[L[0].ecpt_entry_pos(0, 1) + 8], 0xdeadbeef);
    want[L[0].cdt.pos] = 0;
    EXPECT_EQ(read_file(path), want);

    // The legacy trailer is 4 bytes, so offset 4 is the first one outside it.
    EXPECT_THROW(corrupt_table(L[0], table_id::trailer, 4, {0}), writer_error);
    // One past the last byte, and below it one before the first: the nearest offsets that must be
    // refused.
    EXPECT_THROW(corrupt(path, int64_t(before.size()), {0}), writer_error);
    EXPECT_THROW(corrupt(path, -int64_t(before.size()) - 1, {0}), writer_error);
    // The file has one channel, so row 0 is the last valid row.
    EXPECT_THROW(set_ecpt_entry(L[0], 1, 0, ecpt_field::data, 0), writer_error);
    // Comes last, because it cuts off the data the earlier checks need.
    truncate_file(path, 100);
    EXPECT_EQ(fs::file_size(path), 100u);
}

}  // namespace
