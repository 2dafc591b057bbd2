/*
 * Gathers the blocks of one channel event by event and builds the arrays at the end. Until finish
 * runs, numeric blocks are only pointers into the reader's memory, so it has to be called before
 * that memory is released.
 */
#include "channel_values.h"

#include <cstring>

#include "status_error.h"
#include "velk_daq_reader_records.h"

namespace velk_py {

void channel_collector::add(uint64_t number, const time_stamp& time, block_value&& block) {
    // Checked before anything is stored, so the three vectors keep equal lengths.
    if (!blocks_.empty() && blocks_.front().records != block.records)
        raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT, "channel changes between record and array data");
    numbers_.push_back(number);
    times_.push_back(to_us(time));
    blocks_.push_back(std::move(block));
}

channel_values channel_collector::finish() {
    channel_values v;
    v.numbers = vector_array("u8", numbers_);
    v.times = vector_array("M8[us]", times_);
    v.records = !blocks_.empty() && blocks_.front().records;
    if (v.records) {
        std::vector<column_builder> all;
        std::vector<int64_t> counts;
        for (const block_value& b : blocks_) {
            if (!append_records(&all, b.columns))
                raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT, "records of different kinds in one channel");
            // Counts of 2, 0 and 3 tell which of five joined rows belong to which event.
            counts.push_back(int64_t(b.record_count()));
        }
        for (const column_builder& c : all) v.columns.push_back(c.finish());
        v.counts = vector_array("i8", counts);
        return v;
    }
    // Without blocks this stays false, and the result is an empty list of arrays.
    bool same = !blocks_.empty();
    for (const block_value& b : blocks_) same = same && b.numeric.same_shape(blocks_.front().numeric);
    if (same) {
        const numeric_layout& first = blocks_.front().numeric;
        std::vector<py::ssize_t> shape{py::ssize_t(blocks_.size())};
        shape.insert(shape.end(), first.shape.begin(), first.shape.end());
        v.stacked = true;
        v.data = raw_array::allocate(first.dtype, shape, first.bytes() * blocks_.size());
        // Equal type and shape mean equal size, so event i starts at i times that size. Pixels of
        // 3 and 4 bytes can share a stack, as copy_to uses each block's own width.
        for (size_t i = 0; i < blocks_.size(); ++i) blocks_[i].numeric.copy_to(v.data.data() + i * first.bytes());
        return v;
    }
    for (const block_value& b : blocks_) {
        raw_array a = raw_array::allocate(b.numeric.dtype, b.numeric.shape, b.numeric.bytes());
        b.numeric.copy_to(a.data());
        v.each.push_back(std::move(a));
    }
    return v;
}

}  // namespace velk_py
