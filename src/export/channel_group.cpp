/*
 * Appends the rows of one channel to its datasets in step: add() writes the data first, then the
 * number and the time, so one index finds all three. The first row fixes the element kind and, if
 * it has elements, a fixed-shape dataset; the first row of another shape, or an empty first row,
 * leads to make_variable, and the channel stays variable from then on. A lost row touches no
 * dataset. finish() comes after the last add().
 */
#include "channel_group.h"

#include <cstring>

#include "h5_types.h"

namespace velk_export_detail {

using velk_h5::check;
using velk_h5::handle;

namespace {

handle make_group(hid_t file, const std::string& name) {
    return handle(H5Gcreate2(file, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), "creating group " + name);
}

handle scalar_type(hid_t t) { return handle(H5Tcopy(t), "copying a type"); }

// The number of axes counts too: a scalar {} and a row {1} differ, although both hold one element.
bool same_shape(const std::vector<hsize_t>& dims, const std::vector<uint64_t>& shape) {
    if (dims.size() != shape.size()) return false;
    for (size_t i = 0; i < dims.size(); ++i)
        if (dims[i] != shape[i]) return false;
    return true;
}

dataset_options with_chunk_rows(dataset_options o, uint64_t rows) {
    o.chunk_rows = rows;
    return o;
}

}  // namespace

// The numbers and times keep the chunking of `o`. group_ is declared before them because they are
// created inside it.
channel_group::channel_group(hid_t file, const std::string& name, chunk_writer* writer, const dataset_options& o,
                             uint64_t data_chunk_rows)
    : name_(name), writer_(writer), options_(o), data_options_(with_chunk_rows(o, data_chunk_rows)),
      group_(make_group(file, name)),
      numbers_(group_.get(), "event_number", scalar_type(H5T_NATIVE_UINT64), {}, writer, o),
      times_(group_.get(), "time", scalar_type(H5T_NATIVE_INT64), {}, writer, o) {}

// Ask again after an add(): a change of shape replaces the dataset behind this id. Before the
// first row there is none.
hid_t channel_group::data_id() const {
    if (vlen_) return vlen_->id();
    return fixed_ ? fixed_->id() : H5I_INVALID_HID;
}

void channel_group::start_data(const row_value& v) {
    started_ = true;
    kind_ = v.kind;
    // HDF5 cannot chunk an axis of length 0: such rows vary from the start.
    if (v.elements() == 0) {
        make_variable();
        return;
    }
    fixed_ = std::make_unique<row_dataset>(group_.get(), "data", velk_h5::element_type(v.kind),
                                           std::vector<hsize_t>(v.shape.begin(), v.shape.end()), writer_,
                                           data_options_);
}

// The rows so far move into a variable-length dataset; the fixed one goes.
void channel_group::make_variable() {
    handle element = velk_h5::element_type(kind_);
    // The fixed dataset still holds the name "data" while its rows are copied, so the new one
    // starts under another.
    const char* name = fixed_ ? "data.variable" : "data";
    vlen_ = std::make_unique<vlen_dataset>(group_.get(), name, element.get());
    handle shape_type(H5Tcopy(H5T_NATIVE_UINT64), "copying a type");
    shapes_ = std::make_unique<vlen_dataset>(group_.get(), "shape", shape_type.get());
    if (!fixed_) return;
    // Rows still with the writer have to be written before they are read back below.
    writer_->drain();
    const std::vector<hsize_t> dims = fixed_->row_dims();
    // Scalar rows have no axes and keep n = 1; rows of {2, 3} are stored as 6 elements in a line,
    // with 2 and 3 in "shape".
    uint64_t n = 1;
    for (hsize_t d : dims) n *= d;
    const std::vector<uint64_t> shape(dims.begin(), dims.end());
    fixed_->for_each_row([&](const unsigned char* row) {
        vlen_->append(row, n);
        shapes_->append(reinterpret_cast<const unsigned char*>(shape.data()), shape.size());
    });
    // Frees the name "data" for the move below.
    fixed_->remove();
    fixed_.reset();
    check(H5Lmove(group_.get(), "data.variable", group_.get(), "data", H5P_DEFAULT, H5P_DEFAULT),
          "renaming the variable-length rows of " + name_);
}

void channel_group::append_variable(const row_value& v) {
    scratch_.resize(v.bytes());
    v.copy_to(scratch_.data());
    vlen_->append(scratch_.data(), v.elements());
    shapes_->append(reinterpret_cast<const unsigned char*>(v.shape.data()), v.shape.size());
}

int64_t channel_group::add(uint64_t number, int64_t time_us, const row_value& v) {
    if (!started_) start_data(v);
    // Tested before anything is written, so a lost row leaves the datasets equally long.
    if (v.kind != kind_) {
        ++lost_[std::string("rows of element type ") + element_name(v.kind) + " in a channel of " + element_name(kind_)];
        return -1;
    }
    // One slow value followed by a block of three changes the shape from {} to {3} and converts
    // the channel.
    if (fixed_ && !same_shape(fixed_->row_dims(), v.shape)) make_variable();
    if (fixed_) v.copy_to(fixed_->next_row());
    else append_variable(v);
    std::memcpy(numbers_.next_row(), &number, sizeof number);
    std::memcpy(times_.next_row(), &time_us, sizeof time_us);
    return int64_t(numbers_.rows()) - 1;
}

void channel_group::finish() {
    // True only if add() was never called, since even an empty first row sets started_.
    if (!started_) {
        // A channel without rows: an empty dataset of bytes says so.
        kind_ = element_kind::u1;
        started_ = true;
        fixed_ = std::make_unique<row_dataset>(group_.get(), "data", velk_h5::element_type(kind_),
                                               std::vector<hsize_t>{}, writer_, data_options_);
    }
    if (fixed_) fixed_->finish();
    if (vlen_) vlen_->finish(), shapes_->finish();
    numbers_.finish();
    times_.finish();
}

}  // namespace velk_export_detail
