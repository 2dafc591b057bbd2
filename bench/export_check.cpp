/*
 * Compares the datasets of one HDF5 file with those at the same paths in a second, and sums the
 * first file's chunk sizes on the way. compare_exports() opens both and lets H5Ovisit call
 * visit(), which shares its state through walk_state. After the first difference visit() skips the
 * rest, so the sums and the count are complete only when `same` holds.
 */
#include "export_check.h"

#include <hdf5.h>

#include <cstring>
#include <vector>

namespace velk_bench {

namespace {

struct walk_state {
    hid_t b;
    export_check* out;
};

// The values of a dataset in its own type; empty for variable-length ones,
// whose bytes are pointers.
bool read_all(hid_t d, std::vector<unsigned char>* bytes) {
    const hid_t t = H5Dget_type(d), s = H5Dget_space(d);
    // Variable-length strings need their own test, as HDF5 classes them as strings and not as
    // H5T_VLEN.
    const bool vlen = H5Tdetect_class(t, H5T_VLEN) > 0 || H5Tis_variable_str(t) > 0;
    const hssize_t n = H5Sget_simple_extent_npoints(s);
    bool ok = !vlen && n >= 0;
    if (ok) {
        bytes->resize(size_t(n) * H5Tget_size(t));
        ok = n == 0 || H5Dread(d, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes->data()) >= 0;
    }
    H5Sclose(s);
    H5Tclose(t);
    return ok;
}

uint64_t chunk_bytes(hid_t d) {
    const hid_t p = H5Dget_create_plist(d), t = H5Dget_type(d);
    hsize_t dims[8];
    // Other layouts have no chunks and give 0. A chunk of 1024 four-byte values gives 4096.
    const int rank = H5Pget_layout(p) == H5D_CHUNKED ? H5Pget_chunk(p, 8, dims) : 0;
    uint64_t n = rank > 0 ? H5Tget_size(t) : 0;
    for (int i = 0; i < rank; ++i) n *= dims[i];
    H5Tclose(t);
    H5Pclose(p);
    return n;
}

herr_t visit(hid_t a, const char* name, const H5O_info_t* info, void* op) {
    auto* w = static_cast<walk_state*>(op);
    // Returning 0 lets the walk go on; groups are passed over.
    if (info->type != H5O_TYPE_DATASET || !w->out->same) return 0;
    const hid_t da = H5Dopen2(a, name, H5P_DEFAULT), db = H5Dopen2(w->b, name, H5P_DEFAULT);
    std::vector<unsigned char> x, y;
    const bool ra = da >= 0 && read_all(da, &x), rb = db >= 0 && read_all(db, &y);
    // A dataset that only one side can read is a difference too.
    if (ra != rb || x != y) {
        w->out->same = false;
        w->out->difference = name;
    }
    w->out->compared += ra ? 1 : 0;
    const size_t len = std::strlen(name);
    const uint64_t chunk = da >= 0 ? chunk_bytes(da) : 0;
    if (len > 5 && std::strcmp(name + len - 5, "/data") == 0) w->out->data_chunk_bytes += chunk;
    if (std::strchr(name, '/') != nullptr) w->out->group_chunk_bytes += chunk;  // not /events, /losses
    if (da >= 0) H5Dclose(da);
    if (db >= 0) H5Dclose(db);
    return 0;
}

}  // namespace

export_check compare_exports(const std::string& a, const std::string& b) {
    export_check c;
    const hid_t fa = H5Fopen(a.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), fb = H5Fopen(b.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (fa < 0 || fb < 0) {
        c.difference = "cannot open " + (fa < 0 ? a : b);
    } else {
        c.same = true;
        walk_state w{fb, &c};
        H5Ovisit(fa, H5_INDEX_NAME, H5_ITER_NATIVE, visit, &w);
    }
    if (fa >= 0) H5Fclose(fa);
    if (fb >= 0) H5Fclose(fb);
    return c;
}

}  // namespace velk_bench
