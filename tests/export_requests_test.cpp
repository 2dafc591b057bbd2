// Requests exported and read back with HDF5's C API, value for value
// against the reader's own delivery of the same request: every channel
// family, three generations, by event number and by time, windows across
// files and runs, compressed chunks, a damaged file in the middle.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>

#include "export_oracle.h"
#include "test_dirs.h"
#include "velk_writer.h"

using namespace export_test;
using velk_test::channel_spec;
using velk_test::generation;

namespace {

channel_spec spec(std::string name, int type, int samples = 16) {
    channel_spec c = velk_test::make_channel(std::move(name), type, velk_test::compression::plain, 1, samples);
    return c;
}

// One of each family, small.
std::vector<channel_spec> families(generation g) {
    const bool legacy = g == generation::legacy;
    std::vector<channel_spec> cs{spec("SPEC", VELK_BLOCK_SPECT_FLOAT), spec("DEV", VELK_BLOCK_DEV_INT16_4, 3),
                                 spec("EQ", VELK_BLOCK_EQDATA, 2), spec("NV", VELK_BLOCK_NAME_VALUE, 2),
                                 spec("ED", legacy ? VELK_ENV_DICT_BLOCK : VELK_ENV_DICT_BLOCK_2010, 2),
                                 spec("SLOW", legacy ? VELK_UPD_BLOCK : VELK_UPD_BLOCK_2010),
                                 spec("ENV", legacy ? VELK_ENV_BLOCK : VELK_ENV_BLOCK_2010),
                                 spec("GEN", VELK_BLOCK_GENERIC_SPECT, 3), spec("ROI", VELK_BLOCK_IMG_ROI1),
                                 spec("IMG", VELK_BLOCK_IMAGE), spec("IX", VELK_BLOCK_IMAGE_EXT),
                                 spec("D64", VELK_BLOCK_SPECT_INT64, 5)};
    cs[1].comp = velk_test::compression::zlib;
    cs[5].every = 3, cs[6].every = 2;
    cs[7].members = 2;
    cs[8].width = 3, cs[8].height = 2;
    cs[9].every = 2, cs[9].width = 4, cs[9].height = 3, cs[9].bpp = 3, cs[9].comp = velk_test::compression::lzo;
    cs[10].width = 3, cs[10].height = 2, cs[10].bpp = 1;
    return cs;
}

const std::vector<std::string> family_texts{"SPEC", "DEV", "DEV:2;d2", "EQ", "NV", "ED", "SLOW", "ENV",
                                            "GEN", "GEN:1;g1", "ROI", "IMG", "IX", "D64"};

// Rows across several chunks, the last one partial.
std::vector<channel_spec> big() {
    std::vector<channel_spec> cs{spec("WAVE", VELK_BLOCK_SPECT_FLOAT, 2048), spec("DEV", VELK_BLOCK_DEV_INT16_4, 512)};
    cs[0].comp = velk_test::compression::zlib;
    return cs;
}

struct request_case {
    const char* name;
    std::function<std::vector<channel_spec>(generation)> channels;
    std::vector<std::string> texts;
    int files = 2, events = 6;
    int synch = 0;
    bool window = false;      // from the 4th event to the 3rd of the second file
    int deflate = -1;
    bool shuffle = false;
    bool damage = false;      // the middle file's basket of the first channel is broken
    bool by_request = false;  // two runs of an experiment, a window across them
    bool runs = false;        // with by_request: both runs by number instead
    uint64_t chunk_rows = 0;  // rows per chunk of each channel's data
};

const request_case cases[] = {
    {"families", families, family_texts},
    {"families_by_time", families, family_texts, 2, 6, 1},
    {"window_across_files", families, family_texts, 2, 6, 0, true},
    {"window_across_files_by_time", families, family_texts, 2, 6, 1, true},
    {"deflate_shuffle", families, family_texts, 2, 6, 0, false, 4, true},
    {"chunks", [](generation) { return big(); }, {"WAVE", "DEV", "DEV:3;d3"}, 2, 150, 0, false, 1, true},
    {"chunks_plain", [](generation) { return big(); }, {"WAVE", "DEV:1"}, 2, 150},
    {"damaged_middle_file", [](generation) { return big(); }, {"WAVE", "DEV"}, 3, 40, 0, false, 6, false, true},
    {"window_across_runs", families, {"SPEC", "DEV:1", "SLOW", "IMG"}, 2, 5, 0, true, -1, false, false, true},
    {"runs", families, {"SPEC", "NV", "ENV"}, 2, 5, 0, false, -1, false, false, true, true},
    {"chunk_per_row", families, family_texts, 2, 6, 0, false, 6, false, false, false, false, 1},
    {"chunks_of_7_rows", [](generation) { return big(); }, {"WAVE", "DEV:3;d3"}, 2, 10, 1, false, 2, false, false,
     false, false, 7},
};

struct param {
    request_case c;
    generation g;
};

std::string param_name(const ::testing::TestParamInfo<param>& p) {
    return std::string(p.param.c.name) + "_" + velk_test::generation_name(p.param.g);
}

// Printed by name: gtest would otherwise print the record's bytes, padding
// included, which valgrind rightly calls uninitialised.
void PrintTo(const param& p, std::ostream* os) { *os << p.c.name << "/" << velk_test::generation_name(p.g); }

class ExportRequests : public ::testing::TestWithParam<param> {
protected:
    void SetUp() override { setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1); }

    velk_test::temp_dir tmp;

    velk_test::run_spec run_of(const request_case& c, generation g, uint32_t run) const {
        velk_test::run_spec r;
        r.gen = g;
        r.dir = tmp.path() + "/data";
        r.run = run;
        r.files = c.files;
        r.events_per_file = c.events;
        r.first_event = 1 + uint64_t(run - 1) * uint64_t(c.files * c.events);
        r.start_time = 1704067200 + (run - 1) * 3600;
        r.descriptions = true;
        r.channels = c.channels(g);
        return r;
    }

    // Writes the case's files and makes its request.
    velk_export_request request(const request_case& c, generation g) {
        std::vector<velk_test::file_layout> layouts;
        velk_test::run_spec r = run_of(c, g, 1);
        std::vector<std::string> files = velk_test::write_run(r, &layouts);
        velk_export_request q;
        q.output = tmp.path() + "/out.h5";
        q.channels = c.texts;
        q.synch = c.synch;
        q.deflate_level = c.deflate;
        q.shuffle = c.shuffle;
        q.chunk_rows = c.chunk_rows;
        if (c.damage) {
            const velk_test::channel_layout* ch = layouts[1].channel(r.channels[0].name);
            velk_test::corrupt(files[1], int64_t(ch->basket.pos), {0xde, 0xad, 0xbe, 0xef});
        }
        if (c.by_request) {
            const velk_test::run_spec r2 = run_of(c, g, 2);
            velk_test::write_run(r2);
            q.experiment = "linac";
            q.data_dir = r.dir;
            q.catalogue_dir = tmp.path() + "/no-catalogue";
            if (c.runs) {
                q.run_first = 1, q.run_last = 2;
                return q;
            }
            // The last two events of run 1 to the first two of run 2.
            q.start_us = us_of(velk_test::event_time(r, uint64_t(c.files * c.events - 1)));
            q.stop_us = us_of(velk_test::event_time(r2, r2.first_event + 1));
            return q;
        }
        q.files = files;
        if (c.window) {
            q.start_us = us_of(velk_test::event_time(r, 4));
            q.stop_us = us_of(velk_test::event_time(r, uint64_t(c.events + 3)));
        }
        return q;
    }
};

template <class G>
std::vector<oracle_event> delivery(const velk_export_request& q) {
    return reader_delivery<G>(q);
}

std::vector<oracle_event> delivery_of(generation g, const velk_export_request& q) {
    if (g == generation::legacy) return delivery<velk_gen_legacy>(q);
    if (g == generation::g2010) return delivery<velk_gen_2010>(q);
    return delivery<velk_gen_2024>(q);
}

TEST_P(ExportRequests, HoldsWhatTheReaderDelivers) {
    const request_case& c = GetParam().c;
    const generation g = GetParam().g;
    const velk_export_request q = request(c, g);
    velk_export_result res;
    ASSERT_EQ(velk_export(q, &res), c.damage ? VELK_EXPORT_PARTIAL : VELK_EXPORT_OK) << res.message;
    EXPECT_EQ(res.generation, velk_test::generation_name(g));
    const std::vector<oracle_event> want = delivery_of(g, q);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(res.events, want.size());
    EXPECT_TRUE(!c.runs || res.files.size() == 4u) << "both runs' files";
    std::vector<std::string> groups;
    for (const std::string& t : c.texts) groups.push_back(t.find(';') != std::string::npos ? t.substr(t.find(';') + 1) : t);
    EXPECT_EQ(res.groups, groups);
    expect_export_holds(q.output, want, groups);
    h5_in f(q.output);
    if (c.damage) {
        // What survives: the broken channel's rows of the two whole files;
        // /losses names its basket in the middle file and the rows it held.
        EXPECT_EQ(res.rows[0], uint64_t(2 * c.events));
        EXPECT_EQ(res.rows[1], uint64_t(3 * c.events));
        EXPECT_EQ(read_losses(f.id()), std::vector<std::string>{res.files[1] + "|WAVE|its channel basket cannot be "
                                                                "opened (status -6)|" + std::to_string(c.events)});
    } else {
        EXPECT_TRUE(read_losses(f.id()).empty());
    }
    if (c.deflate >= 0) {
        const std::vector<H5Z_filter_t> want_filters =
            c.shuffle ? std::vector<H5Z_filter_t>{H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE}
                      : std::vector<H5Z_filter_t>{H5Z_FILTER_DEFLATE};
        EXPECT_EQ(filters_of(f.id(), groups[0] + "/data"), want_filters);
        EXPECT_EQ(filters_of(f.id(), "events"), want_filters);
    }
    // Rows per chunk asked for shape the channels' data alone; the row
    // tables beside keep chunks by size (here one of all their rows).
    for (size_t i = 0; c.chunk_rows > 0 && i < groups.size(); ++i) {
        EXPECT_EQ(chunk_rows_of(f.id(), groups[i] + "/data"), c.chunk_rows) << groups[i];
        EXPECT_EQ(chunk_rows_of(f.id(), groups[i] + "/time"), res.rows[i] > 0 ? res.rows[i] : 1) << groups[i];
    }
}

std::vector<param> all_params() {
    std::vector<param> ps;
    for (const request_case& c : cases)
        for (generation g : {generation::legacy, generation::g2010, generation::g2024}) ps.push_back({c, g});
    return ps;
}

INSTANTIATE_TEST_SUITE_P(Export, ExportRequests, ::testing::ValuesIn(all_params()), param_name);

}  // namespace
