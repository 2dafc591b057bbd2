// Writes the seed corpora of the fuzz targets: small files of every
// generation written by the test writer, each behind the option bytes of the
// file targets, and compressed blocks for the decompression target.
//
//   velk_fuzz_seeds DIR    fills DIR/files, DIR/unzip, DIR/damage, DIR/run,
//                          DIR/cursor and DIR/text
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/test_dirs.h"
#include "harness_common.h"
#include "harness_unzip.h"
#include "run_input.h"
#include "velk_writer.h"

namespace {

namespace fs = std::filesystem;
using velk_test::channel_spec;
using velk_test::compression;
using velk_test::generation;
using bytes = std::vector<uint8_t>;

void save(const fs::path& p, const bytes& b) {
    FILE* f = fopen(p.c_str(), "wb");
    if (f == nullptr || fwrite(b.data(), 1, b.size(), f) != b.size()) {
        perror(p.c_str());
        exit(1);
    }
    fclose(f);
}

channel_spec chan(const char* name, int type, compression c = compression::plain, int every = 1) {
    channel_spec s = velk_test::make_channel(name, type, c, every, 4);
    s.width = 4;
    s.height = 4;
    return s;
}

// Three small runs: the common kinds of block in four events, one
// compressed channel in two events, and every other kind in three events.
std::vector<velk_test::run_spec> runs(generation g, const std::string& dir) {
    velk_test::run_spec a;
    a.gen = g;
    a.dir = dir;
    a.events_per_file = 4;
    a.descriptions = true;
    a.channels = {chan("BPM1", VELK_BLOCK_SPECT_FLOAT), chan("CAM1", VELK_BLOCK_IMAGE, compression::zlib, 2),
                  chan("TEMP1", VELK_ENV_BLOCK, compression::plain, 3),
                  chan("DEV1", VELK_BLOCK_DEV_FLOAT_4, compression::lzo)};
    velk_test::run_spec b = a;
    b.run = 2;
    b.events_per_file = 2;
    b.descriptions = false;
    b.channels = {chan("BPM1", VELK_BLOCK_SPECT_INT16, compression::lzo)};
    velk_test::run_spec c = a;
    c.run = 3;
    c.events_per_file = 3;
    c.channels = {chan("NV1", VELK_BLOCK_NAME_VALUE, compression::zlib), chan("GS1", VELK_BLOCK_GENERIC_SPECT),
                  chan("IMX1", VELK_BLOCK_IMAGE_EXT, compression::lzo), chan("ROI1", VELK_BLOCK_IMG_ROI1),
                  chan("EQ1", VELK_BLOCK_EQDATA, compression::zlib), chan("DBL1", VELK_BLOCK_SPECT_DOUBLE),
                  chan("D16", VELK_BLOCK_DEV_INT16_8, compression::zlib), chan("I64", VELK_BLOCK_SPECT_INT64),
                  chan("U8", VELK_BLOCK_SPECT_UINT8, compression::lzo), chan("UPD1", VELK_UPD_BLOCK),
                  chan("BOR1", VELK_BOR_BLOCK), chan("EOR1", VELK_EOR_BLOCK)};
    c.channels[1].members = 3;
    return {a, b, c};
}

// Option bytes of the file targets: generation, description mode, list
// (indices into velk_fuzz::list_names), subchannel (7: whole), threads and
// the by-time correction.
struct options {
    int d_mode;
    std::vector<int> list;
    int sub;
    int threads;
    bool no_time_fix;
};

void file_seeds(const fs::path& out) {
    const options opts[] = {{0, {}, 7, 0, false}, {1, {0, 1, 2, 3}, 7, 1, false}, {0, {2}, 2, 2, true},
                            {0, {0, 3}, 0, 0, false}};
    const generation gens[] = {generation::legacy, generation::g2010, generation::g2024};
    int n = 0;
    for (int g = 0; g < 3; ++g) {
        velk_test::temp_dir dir;
        for (const velk_test::run_spec& r : runs(gens[g], dir.path())) {
            const bytes file = velk_test::read_file(velk_test::write_run(r).at(0));
            for (const options& o : opts) {
                bytes seed = {velk_fuzz::file_option_byte0(g, o.d_mode, o.list),
                              static_cast<uint8_t>(o.sub | o.threads << 3 | (o.no_time_fix ? 0x20 : 0))};
                seed.insert(seed.end(), file.begin(), file.end());
                save(out / ("seed" + std::to_string(n++)), seed);
            }
        }
    }
}

bytes payload(size_t n) {
    bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 / 3);
    return b;
}

bytes zlib_block(const bytes& data) {
    uLongf n = compressBound(data.size());
    bytes z(n);
    compress2(z.data(), &n, data.data(), data.size(), 6);
    z.resize(n);
    return z;
}

bytes lzo_block(const bytes& data) {
    bytes z(data.size() + data.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = z.size();
    lzo_init();
    lzo1x_1_compress(data.data(), data.size(), z.data(), &n, work.data());
    z.resize(n);
    return z;
}

// Each block with its exact capacity, one byte less, more, and zero.
void unzip_seeds(const fs::path& out) {
    int n = 0;
    for (size_t len : {1u, 64u, 1000u}) {
        const bytes data = payload(len);
        for (bool lzo : {false, true}) {
            const bytes z = lzo ? lzo_block(data) : zlib_block(data);
            const int c = static_cast<int>(len);
            for (int cap : {c, c - 1, c + 100, 0}) {
                bytes seed = velk_fuzz::unzip_options(lzo, cap);
                seed.insert(seed.end(), z.begin(), z.end());
                save(out / ("seed" + std::to_string(n++)), seed);
            }
        }
    }
}

// Inputs of the damage target: a changed byte at positions spread over
// every file of every generation's run, and cuts.
void damage_seeds(const fs::path& out) {
    int n = 0;
    for (uint8_t gen = 0; gen < 3; ++gen)
        for (uint8_t file = 0; file < 3; ++file)
            for (unsigned at = 0; at < 65536; at += 4096) {
                const bool cut = at % 16384 == 0;
                const bytes seed = {uint8_t(gen | (cut ? 4 : 0)), file, uint8_t(at >> 8), uint8_t(at), 0x5a};
                save(out / ("seed" + std::to_string(n++)), seed);
            }
}

// Inputs of the slicer and reader targets: every file of every
// generation's run in its own place, behind a few channel choices.
void run_seeds(const fs::path& out) {
    const generation gens[] = {generation::legacy, generation::g2010, generation::g2024};
    const uint8_t channel_bytes[] = {0x00, 0x0f, 0x1b, 0xff};
    int n = 0;
    for (int g = 0; g < 3; ++g) {
        velk_test::temp_dir dir;
        const std::vector<std::string> files = velk_test::write_run(velk_fuzz::fuzz_run_spec(gens[g], dir.path()));
        for (int k = 0; k < velk_fuzz::run_files; ++k) {
            const bytes file = velk_test::read_file(files[size_t(k)]);
            for (int i = 0; i < 4; ++i) {
                const uint8_t walk = static_cast<uint8_t>(i << 4);  // both modes, both directions
                bytes seed = {static_cast<uint8_t>(g | k << 2 | walk), channel_bytes[i]};
                seed.insert(seed.end(), file.begin(), file.end());
                save(out / ("seed" + std::to_string(n++)), seed);
            }
        }
    }
}

// Inputs of the cursor target: a block of every type code in every
// generation, with a zero and a counting content, short and long.
void cursor_seeds(const fs::path& out) {
    int n = 0;
    for (uint8_t g = 0; g < 3; ++g)
        for (uint8_t type = 0; type <= 40; ++type)
            for (size_t len : {8u, 96u, 600u}) {
                bytes seed = {static_cast<uint8_t>(g | (type % 3) << 3 | (type % 5 == 0 ? 0x40 : 0)), type};
                const bytes d = payload(len);
                seed.insert(seed.end(), d.begin(), d.end());
                save(out / ("seed" + std::to_string(n++)), seed);
            }
}

// Inputs of the text target: list files and channel texts.
void text_seeds(const fs::path& out) {
    const char* const texts[] = {
        "# run 42\n/data/linac_main_run42_file1_20240101T000000.raw\n  file2.raw  trailing words\n%x\n*y\nab\n",
        "WAV\nDEV:2;two\nTEMP;t\nDEV:-1\nDEV:-2\nX:99999999999\nA;B:3\n:5\n;nick\n",
        "\tname_only_line\r\nlast line without end",
    };
    int n = 0;
    for (uint8_t mode = 0; mode < 4; ++mode)
        for (const char* t : texts) {
            bytes seed = {mode};
            seed.insert(seed.end(), t, t + strlen(t));
            save(out / ("seed" + std::to_string(n++)), seed);
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path out(argv[1]);
    fs::create_directories(out / "files");
    fs::create_directories(out / "unzip");
    fs::create_directories(out / "damage");
    for (const char* d : {"run", "cursor", "text"}) fs::create_directories(out / d);
    try {
        file_seeds(out / "files");
        run_seeds(out / "run");
    } catch (const std::exception& e) {
        fprintf(stderr, "velk_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    unzip_seeds(out / "unzip");
    damage_seeds(out / "damage");
    cursor_seeds(out / "cursor");
    text_seeds(out / "text");
    return 0;
}
