// Chunks filtered by the exporter's threads and written directly, read back
// through HDF5's own filter pipeline: the shuffle and the zlib stream are
// HDF5's, rows that deflate would not shrink are stored as they are, a last
// partial chunk and rows of many chunks come back whole.
#include <gtest/gtest.h>

#include <random>

#include "export_h5_read.h"
#include "h5_types.h"
#include "row_dataset.h"
#include "test_dirs.h"

using namespace velk_export_detail;

namespace {

struct filter_case {
    const char* name;
    int level;
    bool shuffle;
    bool random;  // rows deflate cannot shrink
};

class ExportChunks : public ::testing::TestWithParam<filter_case> {};

TEST_P(ExportChunks, ReadBackThroughHdf5sPipeline) {
    const filter_case& c = GetParam();
    velk_test::temp_dir tmp;
    const std::string path = tmp.path() + "/chunks.h5";
    constexpr hsize_t samples = 3000;  // 12000-byte rows: 87 rows a chunk
    constexpr uint64_t rows = 200;
    std::mt19937 gen(7);
    std::vector<uint32_t> want(rows * samples);
    for (size_t i = 0; i < want.size(); ++i) want[i] = c.random ? uint32_t(gen()) : uint32_t(i % 977);
    {
        const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(f, 0);
        dataset_options o;
        o.filters.deflate_level = c.level;
        o.filters.shuffle = c.shuffle;
        {
            chunk_writer w(o.filters, 3, 0);
            row_dataset d(f, "data", velk_h5::element_type(element_kind::u4), {samples}, &w, o);
            for (uint64_t r = 0; r < rows; ++r) std::memcpy(d.next_row(), &want[r * samples], samples * 4);
            d.finish();
            w.drain();
        }
        ASSERT_GE(H5Fclose(f), 0);
    }
    export_test::h5_in f(path);
    const auto got = export_test::read_rows(f.id(), "data");
    ASSERT_EQ(got.size(), rows);
    for (uint64_t r = 0; r < rows; ++r)
        for (hsize_t i = 0; i < samples; ++i) ASSERT_EQ(got[r][i], double(want[r * samples + i])) << r << " " << i;
}

const filter_case filter_cases[] = {
    {"deflate", 6, false, false},
    {"deflate_shuffle", 1, true, false},
    {"shuffle_alone", -1, true, false},
    {"deflate_random", 6, false, true},
    {"deflate_shuffle_random", 9, true, true},
};

INSTANTIATE_TEST_SUITE_P(Export, ExportChunks, ::testing::ValuesIn(filter_cases),
                         [](const ::testing::TestParamInfo<filter_case>& p) { return std::string(p.param.name); });

}  // namespace
