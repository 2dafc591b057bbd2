// Replays the saved fuzz inputs (fuzz/regressions/<target>/*.hex) through the
// same harnesses the fuzz targets run, without libFuzzer: every input that
// once broke an invariant must now keep all of them. Under the sanitizer
// builds the replay also checks every read and write the library makes.
//
// A .hex file is text: '#' starts a comment (the first lines say what the
// input showed), everything else is pairs of hex digits, spaces ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fuzz/harness_cursor.h"
#include "../fuzz/harness_damage.h"
#include "../fuzz/harness_list_file.h"
#include "../fuzz/harness_read_chan.h"
#include "../fuzz/harness_reader.h"
#include "../fuzz/harness_slicer.h"
#include "../fuzz/harness_tables.h"
#include "../fuzz/harness_unzip.h"

namespace {

namespace fs = std::filesystem;

const fs::path regressions = fs::path(__FILE__).parent_path().parent_path() / "fuzz" / "regressions";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes of a .hex file; false when it holds anything but hex pairs.
bool read_hex(const fs::path& p, std::vector<uint8_t>* out) {
    std::ifstream in(p);
    std::string line;
    int high = -1;
    while (std::getline(in, line)) {
        for (char c : line.substr(0, line.find('#'))) {
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            const int d = hex_digit(c);
            if (d < 0) return false;
            if (high < 0) {
                high = d;
            } else {
                out->push_back(static_cast<uint8_t>(high << 4 | d));
                high = -1;
            }
        }
    }
    return high < 0;
}

std::vector<fs::path> inputs_of(const char* target) {
    std::vector<fs::path> v;
    const fs::path dir = regressions / target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".hex") v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

using harness = const char* (*)(const uint8_t*, size_t);

void replay(const char* target, harness h) {
    for (const fs::path& p : inputs_of(target)) {
        SCOPED_TRACE(p.filename().string());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_hex(p, &bytes)) << "not a hex file";
        const char* fault = h(bytes.data(), bytes.size());
        EXPECT_TRUE(fault == nullptr) << fault;
    }
}

TEST(FuzzRegression, TableSetInputs) { replay("tables", velk_fuzz::fuzz_tables_one); }
TEST(FuzzRegression, ChannelReaderInputs) { replay("read_chan", velk_fuzz::fuzz_read_chan_one); }
TEST(FuzzRegression, DecompressionInputs) { replay("unzip", velk_fuzz::fuzz_unzip_one); }
TEST(FuzzRegression, DamageInputs) { replay("damage", velk_fuzz::fuzz_damage_one); }
TEST(FuzzRegression, SlicerInputs) { replay("slicer", velk_fuzz::fuzz_slicer_one); }
TEST(FuzzRegression, ReaderInputs) { replay("reader", velk_fuzz::fuzz_reader_one); }
TEST(FuzzRegression, CursorInputs) { replay("cursor", velk_fuzz::fuzz_cursor_one); }
TEST(FuzzRegression, TextInputs) { replay("list_file", velk_fuzz::fuzz_list_file_one); }

// Every saved input is also a reader input: what once broke one layer is
// replayed through the deepest harness too.
TEST(FuzzRegression, TableSetInputsThroughTheReader) { replay("tables", velk_fuzz::fuzz_read_chan_one); }

}  // namespace
