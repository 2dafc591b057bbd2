/*
 * Describes a row of the event table as an HDF5 compound type and fills rows in that same byte
 * layout. The type's offsets and the copies into the row must change together.
 */
#include "events_table.h"

#include <cstring>

namespace velk_export_detail {

namespace {

velk_h5::handle row_type(const std::vector<std::string>& channels) {
    velk_h5::handle t(H5Tcreate(H5T_COMPOUND, 16 + 8 * channels.size()), "the event table's type");
    velk_h5::check(H5Tinsert(t.get(), "event_number", 0, H5T_NATIVE_UINT64), "the event table's type");
    velk_h5::check(H5Tinsert(t.get(), "time", 8, H5T_NATIVE_INT64), "the event table's type");
    // Columns follow the 16 fixed bytes: three channels land at 16, 24 and 32 in a 40-byte row.
    // HDF5 refuses a repeated member name.
    for (size_t i = 0; i < channels.size(); ++i)
        velk_h5::check(H5Tinsert(t.get(), channels[i].c_str(), 16 + 8 * i, H5T_NATIVE_INT64),
                       "the event table's column " + channels[i]);
    return t;
}

}  // namespace

events_table::events_table(hid_t file, const std::vector<std::string>& channels, chunk_writer* writer,
                           const dataset_options& o)
    : table_(file, "events", row_type(channels), {}, writer, o) {}

void events_table::add(uint64_t number, int64_t time_us, const std::vector<int64_t>& rows) {
    unsigned char* p = table_.next_row();
    std::memcpy(p, &number, 8);
    std::memcpy(p + 8, &time_us, 8);
    // The length comes from `rows`, so it must match the channel count.
    std::memcpy(p + 16, rows.data(), 8 * rows.size());
}

}  // namespace velk_export_detail
