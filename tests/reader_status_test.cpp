// The reader's status texts: the slicer's codes keep their texts, the
// reader's own codes have theirs, anything else is unknown.
#include <gtest/gtest.h>

#include <cstring>

#include "velk_daq_reader_records.h"

TEST(ReaderStatus, TextOfEveryCodeAndOfUnknownOnes) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "OK"}, {-1, "No required data"}, {-2, "Some entries are not ready"},
        {-3, "Time is out of file"}, {-4, "Not Initialized"}, {-5, "Channel not found"},
        {-6, "Intern error"}, {-7, "Invalid Parameter"}, {-8, "Not allowed"},
        {-9, "Invalid file format"}, {-10, "Files not found"}, {5, "Unknown error"},
        {-11, "Unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(velk_daq_reader_status_text(c.code), c.text) << c.code;
}

TEST(ReaderStatus, SlicerCodesKeepTheirValues) {
    EXPECT_EQ(int(VELK_DAQ_READER_NOT_ALLOWED), int(VELK_DAQ_SLICER_NOT_ALLOWED));
    EXPECT_EQ(int(VELK_DAQ_READER_INV_PARAM), int(VELK_DAQ_SLICER_INV_PARAM));
    EXPECT_EQ(int(VELK_DAQ_READER_NOT_READY), int(VELK_DAQ_SLICER_NOT_READY));
}
