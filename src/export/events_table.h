// /events: one row per aligned event of the walk, its event number and time
// and, per channel, the row of that channel's data the event came with (-1
// where it came without the channel), so that the alignment survives
// without copying data per event.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

#include "row_dataset.h"

namespace velk_export_detail {

class events_table {
public:
    // One column per channel, named after its group.
    events_table(hid_t file, const std::vector<std::string>& channels, chunk_writer* writer, const dataset_options& o);
    // `rows` holds one entry per channel.
    void add(uint64_t number, int64_t time_us, const std::vector<int64_t>& rows);
    void finish() { table_.finish(); }
    uint64_t events() const { return table_.rows(); }
    hid_t id() const { return table_.id(); }

private:
    row_dataset table_;
};

}  // namespace velk_export_detail
