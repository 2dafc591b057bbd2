/*
 * Gathers a channel's blocks one by one and hands them over as arrays in finish. The first block
 * fixes whether the channel is numeric or records, and a later change throws. Numeric entries are
 * copied into one growing buffer of equal rows until a different shape or dtype makes them
 * separate arrays; record entries are appended to shared columns with a count each.
 */
#include "channel_values.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "status_error.h"
#include "velk_daq_reader_records.h"

namespace velk_py {

namespace {

constexpr size_t huge_page = size_t(2) << 20;

// Rows of a large window fill fresh memory: in huge pages the kernel
// faults it in 2 MiB at a time instead of 4 KiB (a fifth of a whole
// window's read time otherwise).
void prefer_huge_pages(void* p, size_t bytes) {
    if (bytes < 2 * huge_page) return;
    // madvise needs a page-aligned start, and rounding both ends inwards keeps the advice inside
    // the block: 5 MiB starting at 3 MiB gives the range from 4 to 8 MiB.
    const uintptr_t first = (uintptr_t(p) + huge_page - 1) & ~(huge_page - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(huge_page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

raw_array allocate_rows(const std::string& dtype, size_t bytes) {
    raw_array a;
    a.dtype = dtype;
    if (bytes >= 2 * huge_page) {
        // The size is rounded up to a multiple of the alignment, so 5 MiB becomes 6 MiB.
        a.buffer.reset(std::aligned_alloc(huge_page, (bytes + huge_page - 1) & ~(huge_page - 1)));
        if (!a.buffer) throw std::bad_alloc();
        prefer_huge_pages(a.data(), bytes);
        return a;
    }
    return raw_array::allocate(dtype, {}, bytes);
}

// realloc keeps large blocks in their own mapping and moves them by
// remapping, so doubling costs no copy of the rows already there.
void resize(raw_array* a, size_t bytes) {
    void* p = std::realloc(a->buffer.get(), bytes > 0 ? bytes : 1);
    if (p == nullptr) throw std::bad_alloc();
    // After a successful realloc the old pointer is no longer valid, so the owner must let go of
    // it without freeing it. On failure it still owns the old block.
    a->buffer.release();
    a->buffer.reset(p);
    prefer_huge_pages(p, bytes);
}

}  // namespace

void channel_collector::add(uint64_t number, int64_t time_us, const block_value& block) {
    const int kind = block.records ? 1 : 0;
    if (kind_ >= 0 && kind_ != kind)
        raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT, "channel changes between record and array data");
    kind_ = kind;
    if (block.records) {
        if (!append_records(&columns_, block.columns))
            raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT, "records of different kinds in one channel");
        counts_.push_back(int64_t(block.record_count()));
    } else {
        add_numeric(block.numeric);
    }
    // Must follow the data: add_numeric takes numbers_.size() as the index of the new row, and an
    // empty numbers_ as the sign of the first entry.
    numbers_.push_back(number);
    times_.push_back(time_us);
}

void channel_collector::add_numeric(const numeric_layout& l) {
    if (numbers_.empty()) {
        shape_ = l;
        shape_.src = nullptr;
        row_bytes_ = l.bytes();
        capacity_ = reserve_ > 0 ? reserve_ : 16;
        rows_ = allocate_rows(l.dtype, capacity_ * row_bytes_);
    } else if (!ragged_ && !l.same_shape(shape_)) {
        make_ragged();
    }
    if (ragged_) {
        raw_array a = raw_array::allocate(l.dtype, l.shape, l.bytes());
        l.copy_to(a.data());
        each_.push_back(std::move(a));
        return;
    }
    const size_t n = numbers_.size();
    if (n == capacity_) {
        capacity_ *= 2;
        resize(&rows_, capacity_ * row_bytes_);
    }
    l.copy_to(rows_.data() + n * row_bytes_);
}

// The stacked rows so far become one array each.
void channel_collector::make_ragged() {
    for (size_t i = 0; i < numbers_.size(); ++i) {
        raw_array a = raw_array::allocate(shape_.dtype, shape_.shape, row_bytes_);
        std::memcpy(a.data(), rows_.data() + i * row_bytes_, row_bytes_);
        each_.push_back(std::move(a));
    }
    rows_ = raw_array{};
    ragged_ = true;
}

// With nothing added, kind_ is still -1 and the result has empty numbers and times, neither
// stacked nor records.
channel_values channel_collector::finish() {
    channel_values v;
    v.numbers = vector_array("u8", numbers_);
    v.times = vector_array("M8[us]", times_);
    v.records = kind_ == 1;
    if (v.records) {
        for (const column_builder& c : columns_) v.columns.push_back(c.finish());
        v.counts = vector_array("i8", counts_);
    } else if (ragged_) {
        v.each = std::move(each_);
    } else if (kind_ == 0) {
        v.stacked = true;
        v.has_axis = shape_.has_axis;
        v.axis_start = shape_.axis_start;
        v.axis_inc = shape_.axis_inc;
        // Gives back the spare rows: 20 entries in a buffer grown from 16 to 32 shrink to 20.
        resize(&rows_, numbers_.size() * row_bytes_);
        v.data = std::move(rows_);
        v.data.shape = {py::ssize_t(numbers_.size())};
        v.data.shape.insert(v.data.shape.end(), shape_.shape.begin(), shape_.shape.end());
    }
    *this = channel_collector{};
    return v;
}

}  // namespace velk_py
