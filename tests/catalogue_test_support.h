// A catalogue built by the builder from writer runs, for the catalogue tests.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue_builder.h"
#include "run_catalogue.h"
#include "test_dirs.h"
#include "velk_writer.h"

namespace velk_test {

// 2024-03-01T10:00:00Z
constexpr uint32_t T0 = 1709287200;

// Run 42: three 2024 files of 20 one-second events, [T0, T0+19],
// [T0+20, T0+39], [T0+40, T0+59]. Run 43: two 2010 files of 10 events,
// [T0+100, T0+109], [T0+110, T0+119]. Experiment "linac", stream "main".
inline run_spec catalogue_run(const std::string& dir, generation g, uint32_t run, int files, uint32_t start) {
    run_spec r;
    r.gen = g;
    r.dir = dir;
    r.run = run;
    r.files = files;
    r.events_per_file = g == generation::g2024 ? 20 : 10;
    r.start_time = start;
    r.period_us = 1000000;
    r.channels.push_back({"A", VELK_BLOCK_SPECT_FLOAT});
    return r;
}

class catalogue_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        data = tmp.path() + "/data";
        cdir = tmp.path() + "/cat";
        std::filesystem::create_directories(cdir);
        write_run(catalogue_run(data, generation::g2024, 42, 3, T0));
        write_run(catalogue_run(data, generation::g2010, 43, 2, T0 + 100));
        char real[PATH_MAX];
        ASSERT_NE(realpath(data.c_str(), real), nullptr);
        real_data = real;
        ASSERT_EQ(build(), 0) << last.error;
    }

    // Builds or updates the catalogue of `data` (no close-time rule: the
    // files were just written).
    int build(const std::string& stream = "") {
        velk_catalogue_build_options o;
        o.cdir = cdir;
        o.experiment = "linac";
        o.stream = stream;
        o.data_dirs = {data};
        o.close_time_rule = false;
        last = velk_catalogue_build_result();
        return velk_build_catalogue(o, &last);
    }

    // The full path of file `f` of `run` as the catalogue answers it.
    std::string path(uint32_t run, int f) const {
        const bool is_2024 = run == 42;
        return real_data + "/" +
               run_file_name(catalogue_run(data, is_2024 ? generation::g2024 : generation::g2010, run,
                                           is_2024 ? 3 : 2, is_2024 ? T0 : T0 + 100),
                             f);
    }

    temp_dir tmp;
    std::string data, cdir, real_data;
    velk_catalogue_build_result last;
};

// The names of the one record of an answer (none when nothing was found),
// releasing the answer.
inline std::vector<std::string> names_of(std::vector<velk_root_xml_files*>& out) {
    std::vector<std::string> names;
    EXPECT_LE(out.size(), 1u);
    for (const velk_root_xml_files* rec : out) {
        EXPECT_FALSE(rec->rfiles.empty());
        for (const char* n : rec->rfiles) names.push_back(n);
    }
    release_root_xml_files(out);
    return names;
}

}  // namespace velk_test
