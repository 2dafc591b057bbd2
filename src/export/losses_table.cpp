/*
 * Writes the list of losses as a one-dimensional compound dataset named "losses", using one type
 * for both the memory rows and the file; since the name is fixed, a second call on the same file
 * fails at creation.
 */
#include "losses_table.h"

#include <cstddef>

#include "h5_types.h"

namespace velk_export_detail {

namespace {

// Borrows the strings through char pointers, the form HDF5 expects for variable-length text in
// memory.
struct loss_row {
    const char* file;
    const char* channel;
    const char* reason;
    uint64_t count;
};

velk_h5::handle loss_type() {
    velk_h5::handle text = velk_h5::text_type();
    velk_h5::handle t(H5Tcreate(H5T_COMPOUND, sizeof(loss_row)), "the loss table's type");
    // offsetof ties each member to the struct's real layout, so a field added to loss_row needs
    // its own insert here.
    velk_h5::check(H5Tinsert(t.get(), "file", offsetof(loss_row, file), text.get()), "the loss table's type");
    velk_h5::check(H5Tinsert(t.get(), "channel", offsetof(loss_row, channel), text.get()), "the loss table's type");
    velk_h5::check(H5Tinsert(t.get(), "reason", offsetof(loss_row, reason), text.get()), "the loss table's type");
    velk_h5::check(H5Tinsert(t.get(), "count", offsetof(loss_row, count), H5T_NATIVE_UINT64), "the loss table's type");
    return t;
}

}  // namespace

void write_losses(hid_t file, const std::vector<velk_export_loss>& losses) {
    std::vector<loss_row> rows;
    // The pointers stay valid until the write because `losses` outlives `rows` and isn't changed.
    for (const velk_export_loss& l : losses)
        rows.push_back({l.file.c_str(), l.channel.c_str(), l.reason.c_str(), l.count});
    velk_h5::handle type = loss_type();
    const hsize_t n = rows.size();
    velk_h5::handle space(H5Screate_simple(1, &n, nullptr), "the loss table's space");
    velk_h5::handle d(H5Dcreate2(file, "losses", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                      "creating the loss table");
    // With no losses the dataset still exists, with extent 0.
    if (n > 0) velk_h5::check(H5Dwrite(d.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, rows.data()),
                              "writing the loss table");
}

}  // namespace velk_export_detail
