// Reading an export back with HDF5's C API, as a program without this
// library would: datasets by path, compound members by name, every value
// converted by HDF5 into a double (or a text), variable-length rows too.
#pragma once

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cstring>
#include <string>
#include <vector>

namespace export_test {

class h5_in {
public:
    explicit h5_in(const std::string& path) : id_(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) {}
    ~h5_in() {
        if (id_ >= 0) H5Fclose(id_);
    }
    h5_in(const h5_in&) = delete;
    h5_in& operator=(const h5_in&) = delete;
    hid_t id() const { return id_; }
    bool ok() const { return id_ >= 0; }

private:
    hid_t id_;
};

// Closes an identifier at the end of a scope.
struct h5_id {
    hid_t id;
    explicit h5_id(hid_t i) : id(i) {}
    ~h5_id() {
        if (id >= 0) H5Idec_ref(id);
    }
    h5_id(const h5_id&) = delete;
    h5_id& operator=(const h5_id&) = delete;
};

// The memory type of one element: a double, or a compound of one double per
// named member.
inline hid_t element_of(const std::vector<std::string>& fields) {
    if (fields.empty()) return H5Tcopy(H5T_NATIVE_DOUBLE);
    const hid_t t = H5Tcreate(H5T_COMPOUND, 8 * fields.size());
    for (size_t i = 0; i < fields.size(); ++i) H5Tinsert(t, fields[i].c_str(), 8 * i, H5T_NATIVE_DOUBLE);
    return t;
}

inline bool is_variable(hid_t d) {
    h5_id t(H5Dget_type(d));
    return H5Tget_class(t.id) == H5T_VLEN;
}

// The rows of a dataset (its first axis) with every element's `fields` (or
// the element itself) in order; fixed rows and variable-length ones alike.
inline std::vector<std::vector<double>> read_rows(hid_t file, const std::string& path,
                                                  const std::vector<std::string>& fields = {}) {
    std::vector<std::vector<double>> rows;
    h5_id d(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    if (d.id < 0) {
        ADD_FAILURE() << "no dataset " << path;
        return rows;
    }
    h5_id elem(element_of(fields));
    const size_t nf = fields.empty() ? 1 : fields.size();
    h5_id space(H5Dget_space(d.id));
    const int rank = H5Sget_simple_extent_ndims(space.id);
    std::vector<hsize_t> dims(size_t(rank > 0 ? rank : 1), 1);
    H5Sget_simple_extent_dims(space.id, dims.data(), nullptr);
    if (dims[0] == 0) return rows;
    if (is_variable(d.id)) {
        h5_id mem(H5Tvlen_create(elem.id));
        std::vector<hvl_t> v(dims[0]);
        EXPECT_GE(H5Dread(d.id, mem.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()), 0) << path;
        for (const hvl_t& r : v) {
            const auto* p = static_cast<const double*>(r.p);
            rows.emplace_back(p, p + r.len * nf);
        }
        H5Dvlen_reclaim(mem.id, space.id, H5P_DEFAULT, v.data());
        return rows;
    }
    size_t per_row = nf;
    for (int i = 1; i < rank; ++i) per_row *= dims[size_t(i)];
    std::vector<double> all(dims[0] * per_row);
    EXPECT_GE(H5Dread(d.id, elem.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data()), 0) << path;
    for (size_t r = 0; r < dims[0]; ++r) rows.emplace_back(all.begin() + r * per_row, all.begin() + (r + 1) * per_row);
    return rows;
}

// The `name` member (80 characters, NUL-padded) of every element of a
// name-value dataset, row by row.
inline std::vector<std::vector<std::string>> read_names(hid_t file, const std::string& path) {
    struct named {
        char name[80];
    };
    std::vector<std::vector<std::string>> rows;
    h5_id d(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    h5_id str(H5Tcopy(H5T_C_S1));
    H5Tset_size(str.id, 80);
    H5Tset_strpad(str.id, H5T_STR_NULLPAD);
    h5_id elem(H5Tcreate(H5T_COMPOUND, sizeof(named)));
    H5Tinsert(elem.id, "name", 0, str.id);
    h5_id space(H5Dget_space(d.id));
    hsize_t dims[2] = {0, 1};
    const int rank = H5Sget_simple_extent_dims(space.id, dims, nullptr);
    auto text = [](const named& n) { return std::string(n.name, strnlen(n.name, sizeof n.name)); };
    if (is_variable(d.id)) {
        h5_id mem(H5Tvlen_create(elem.id));
        std::vector<hvl_t> v(dims[0]);
        H5Dread(d.id, mem.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
        for (const hvl_t& r : v) {
            rows.emplace_back();
            for (size_t i = 0; i < r.len; ++i) rows.back().push_back(text(static_cast<const named*>(r.p)[i]));
        }
        H5Dvlen_reclaim(mem.id, space.id, H5P_DEFAULT, v.data());
        return rows;
    }
    const size_t per_row = rank > 1 ? dims[1] : 1;
    std::vector<named> all(dims[0] * per_row);
    if (!all.empty()) H5Dread(d.id, elem.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data());
    for (size_t r = 0; r < dims[0]; ++r) {
        rows.emplace_back();
        for (size_t i = 0; i < per_row; ++i) rows.back().push_back(text(all[r * per_row + i]));
    }
    return rows;
}

// One column of /events (or any compound dataset) as 64-bit integers.
inline std::vector<int64_t> read_column(hid_t file, const std::string& path, const std::string& field) {
    h5_id d(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    h5_id elem(H5Tcreate(H5T_COMPOUND, 8));
    H5Tinsert(elem.id, field.c_str(), 0, H5T_NATIVE_INT64);
    h5_id space(H5Dget_space(d.id));
    std::vector<int64_t> v(size_t(H5Sget_simple_extent_npoints(space.id)));
    if (!v.empty()) {
        EXPECT_GE(H5Dread(d.id, elem.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()), 0) << path << " " << field;
    }
    return v;
}

// A text attribute (variable-length UTF-8) of the object at `path`; a text
// list attribute comes back joined by "\n".
inline std::string text_attr(hid_t file, const std::string& path, const char* name) {
    h5_id obj(H5Oopen(file, path.c_str(), H5P_DEFAULT));
    if (H5Aexists(obj.id, name) <= 0) return "<none>";
    h5_id a(H5Aopen(obj.id, name, H5P_DEFAULT));
    h5_id space(H5Aget_space(a.id));
    h5_id str(H5Tcopy(H5T_C_S1));
    H5Tset_size(str.id, H5T_VARIABLE);
    H5Tset_cset(str.id, H5T_CSET_UTF8);
    std::vector<char*> v(size_t(H5Sget_simple_extent_npoints(space.id)));
    H5Aread(a.id, str.id, v.data());
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i > 0 ? "\n" : "") + std::string(v[i] != nullptr ? v[i] : "");
    H5Dvlen_reclaim(str.id, space.id, H5P_DEFAULT, v.data());
    return out;
}

inline double number_attr(hid_t file, const std::string& path, const char* name) {
    h5_id obj(H5Oopen(file, path.c_str(), H5P_DEFAULT));
    if (H5Aexists(obj.id, name) <= 0) return -12345;
    h5_id a(H5Aopen(obj.id, name, H5P_DEFAULT));
    double v = 0;
    H5Aread(a.id, H5T_NATIVE_DOUBLE, &v);
    return v;
}

// /losses as "file|channel|reason|count" lines.
inline std::vector<std::string> read_losses(hid_t file) {
    struct row {
        char* file;
        char* channel;
        char* reason;
        uint64_t count;
    };
    h5_id d(H5Dopen2(file, "losses", H5P_DEFAULT));
    h5_id str(H5Tcopy(H5T_C_S1));
    H5Tset_size(str.id, H5T_VARIABLE);
    H5Tset_cset(str.id, H5T_CSET_UTF8);
    h5_id t(H5Tcreate(H5T_COMPOUND, sizeof(row)));
    H5Tinsert(t.id, "file", offsetof(row, file), str.id);
    H5Tinsert(t.id, "channel", offsetof(row, channel), str.id);
    H5Tinsert(t.id, "reason", offsetof(row, reason), str.id);
    H5Tinsert(t.id, "count", offsetof(row, count), H5T_NATIVE_UINT64);
    h5_id space(H5Dget_space(d.id));
    std::vector<row> rows(size_t(H5Sget_simple_extent_npoints(space.id)));
    std::vector<std::string> out;
    if (rows.empty()) return out;
    H5Dread(d.id, t.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, rows.data());
    for (const row& r : rows)
        out.push_back(std::string(r.file) + "|" + r.channel + "|" + r.reason + "|" + std::to_string(r.count));
    H5Dvlen_reclaim(t.id, space.id, H5P_DEFAULT, rows.data());
    return out;
}

// The filters a dataset declares, in pipeline order.
inline std::vector<H5Z_filter_t> filters_of(hid_t file, const std::string& path) {
    h5_id d(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    h5_id p(H5Dget_create_plist(d.id));
    std::vector<H5Z_filter_t> out;
    for (int i = 0; i < H5Pget_nfilters(p.id); ++i) {
        unsigned flags = 0, conf = 0;
        size_t n = 0;
        out.push_back(H5Pget_filter2(p.id, unsigned(i), &flags, &n, nullptr, 0, nullptr, &conf));
    }
    return out;
}

// Rows per chunk of a chunked dataset (its chunk's first axis); 0 when the
// dataset is not chunked.
inline hsize_t chunk_rows_of(hid_t file, const std::string& path) {
    h5_id d(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    h5_id p(H5Dget_create_plist(d.id));
    hsize_t dims[8] = {0};
    return H5Pget_layout(p.id) == H5D_CHUNKED && H5Pget_chunk(p.id, 8, dims) > 0 ? dims[0] : 0;
}

}  // namespace export_test
