/*
 * Reads every dataset of a list of HDF5 files into one reused buffer and adds up bytes, rows,
 * datasets and read calls. For each file the links are walked first to collect dataset paths; then
 * each path is opened, sized from its dataspace and native type, and read whole or in slabs of one
 * chunk's rows. Figures and buffer are shared by all files of a call, and the first failure ends
 * it with its text in error.
 */
#include "peer_h5_read.h"

#include <hdf5.h>
#include <zlib.h>

#include <algorithm>

#include "h5_handle.h"

namespace velk_bench {

namespace {

using h5_id = velk_h5::handle;

// Runs for each link H5Lvisit meets, with its path relative to the file's root. Groups and links
// that do not open are passed over; returning 0 keeps the walk going.
herr_t collect(hid_t group, const char* name, const H5L_info_t*, void* out) {
    h5_id o(H5Oopen(group, name, H5P_DEFAULT));
    if (o.valid() && H5Iget_type(o.get()) == H5I_DATASET) static_cast<std::vector<std::string>*>(out)->push_back(name);
    return 0;
}

// Variable-length members are read into HDF5's own heap memory, which the
// reader must give back.
bool has_variable(hid_t t) {
    switch (H5Tget_class(t)) {
    case H5T_VLEN: return true;
    case H5T_STRING: return H5Tis_variable_str(t) > 0;
    // One variable member is enough, at whatever depth: the recursion also enters nested compounds
    // and arrays.
    case H5T_COMPOUND:
        for (int i = 0; i < H5Tget_nmembers(t); ++i) {
            h5_id m(H5Tget_member_type(t, unsigned(i)));
            if (has_variable(m.get())) return true;
        }
        return false;
    case H5T_ARRAY: {
        h5_id b(H5Tget_super(t));
        return has_variable(b.get());
    }
    default: return false;
    }
}

struct dataset_shape {
    std::vector<hsize_t> dims;
    std::vector<hsize_t> chunk;  // empty: not chunked
    uint64_t elements = 1;
};

dataset_shape shape_of(hid_t d) {
    dataset_shape s;
    h5_id space(H5Dget_space(d));
    const int rank = H5Sget_simple_extent_ndims(space.get());
    s.dims.assign(size_t(std::max(rank, 0)), 0);
    if (rank > 0) H5Sget_simple_extent_dims(space.get(), s.dims.data(), nullptr);
    // A scalar has no dims and keeps elements at 1; a zero in any dimension makes it 0, which
    // read_dataset takes as nothing to read.
    for (hsize_t n : s.dims) s.elements *= n;
    h5_id dcpl(H5Dget_create_plist(d));
    if (rank > 0 && H5Pget_layout(dcpl.get()) == H5D_CHUNKED) {
        s.chunk.assign(s.dims.size(), 0);
        H5Pget_chunk(dcpl.get(), rank, s.chunk.data());
    }
    return s;
}

// The rows [first, first + n) into `dst`, as one hyperslab.
herr_t read_rows(hid_t d, hid_t mem_type, const dataset_shape& s, hsize_t first, hsize_t n, void* dst) {
    // Full extent in every dimension but the first: with dims {10, 256}, first 8 and n 2 the slab
    // is 2 x 256 elements, packed from dst on.
    std::vector<hsize_t> offset(s.dims.size(), 0), count = s.dims;
    offset[0] = first, count[0] = n;
    h5_id file_space(H5Dget_space(d));
    if (H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, offset.data(), nullptr, count.data(), nullptr) < 0)
        return -1;
    h5_id mem_space(H5Screate_simple(int(count.size()), count.data(), nullptr));
    return H5Dread(d, mem_type, mem_space.get(), file_space.get(), H5P_DEFAULT, dst);
}

// One dataset into `buf`; false with `why` on a failure.
bool read_dataset(hid_t file, const std::string& path, hid_t dapl, const h5_read_options& o,
                  std::vector<unsigned char>& buf, h5_read_figures& f, std::string* why) {
    h5_id d(H5Dopen2(file, path.c_str(), dapl));
    if (!d.valid()) return *why = "cannot open " + path, false;
    h5_id file_type(H5Dget_type(d.get()));
    h5_id mem_type(H5Tget_native_type(file_type.get(), H5T_DIR_ASCEND));
    const dataset_shape s = shape_of(d.get());
    const size_t elem = H5Tget_size(mem_type.get());
    const uint64_t bytes = s.elements * elem;
    ++f.datasets;
    // Empty datasets are counted but get no sum; leaving here also keeps dims[0] from being zero
    // in the division below.
    if (bytes == 0) return true;
    if (buf.size() < bytes) buf.resize(bytes);
    herr_t st = 0;
    if (o.by_chunk && !s.chunk.empty()) {
        // Dims {10, 256} of 2-byte elements make 5120 bytes, 512 per row; with 4 rows per chunk
        // the reads start at rows 0, 4 and 8, and the last takes 2 rows to byte 4096.
        const uint64_t row_bytes = bytes / s.dims[0];
        for (hsize_t r = 0; r < s.dims[0] && st >= 0; r += s.chunk[0], ++f.reads)
            st = read_rows(d.get(), mem_type.get(), s, r, std::min(s.chunk[0], s.dims[0] - r), buf.data() + r * row_bytes);
    } else {
        st = H5Dread(d.get(), mem_type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data());
        ++f.reads;
    }
    if (st < 0) return *why = "cannot read " + path, false;
    const bool variable = has_variable(mem_type.get());
    f.bytes += bytes;
    const size_t slash = path.rfind('/');
    // Only the last path component counts: ch0/data and a top-level data match, ch0/rawdata does
    // not.
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "data") == 0) {
        f.data_bytes += bytes;
        f.data_rows += s.dims.empty() ? 1 : s.dims[0];
    }
    // Heap pointers differ from reader to reader: a variable dataset's CRC says 0.
    if (o.crc) f.sums.push_back({path, bytes, variable ? 0u : uint32_t(crc32(0, buf.data(), uInt(bytes)))});
    // Must happen before buf is used again, since it holds the pointers to that memory. Both ways
    // of reading fill buf as one array of the whole extent, so one reclaim over the full dataspace
    // covers it.
    if (variable) {
        h5_id space(H5Dget_space(d.get()));
        H5Dvlen_reclaim(mem_type.get(), space.get(), H5P_DEFAULT, buf.data());
    }
    return true;
}

bool read_file(const std::string& name, hid_t dapl, const h5_read_options& o, std::vector<unsigned char>& buf,
               h5_read_figures& f, std::string* why) {
    h5_id file(H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    if (!file.valid()) return *why = "cannot open " + name, false;
    std::vector<std::string> paths;
    if (H5Lvisit(file.get(), H5_INDEX_NAME, H5_ITER_INC, collect, &paths) < 0) return *why = "cannot list " + name, false;
    const size_t summed = f.sums.size();
    for (const std::string& p : paths)
        if (!read_dataset(file.get(), p, dapl, o, buf, f, why)) return *why = name + ": " + *why, false;
    // f gathers over all files, so only the sums added since summed get this file's name in front.
    for (size_t i = summed; i < f.sums.size(); ++i) f.sums[i].path = name + ":" + f.sums[i].path;
    return true;
}

}  // namespace

h5_read_figures read_h5_files(const std::vector<std::string>& files, const h5_read_options& o,
                              std::vector<unsigned char>& buf) {
    h5_read_figures f;
    h5_id dapl(H5Pcreate(H5P_DATASET_ACCESS));
    // A prime number of slots; chunks read whole go first when it is full.
    H5Pset_chunk_cache(dapl.get(), 12421, o.cache_bytes, 1.0);
    for (const std::string& name : files)
        if (!read_file(name, dapl.get(), o, buf, f, &f.error)) break;
    // Sorted so that two readers' sums can be compared position by position.
    if (o.crc)
        std::sort(f.sums.begin(), f.sums.end(),
                  [](const h5_dataset_sum& a, const h5_dataset_sum& b) { return a.path < b.path; });
    return f;
}

}  // namespace velk_bench
