/*
 * Builds the HDF5 types of dataset elements and writes attributes. Each type comes back in a
 * handle that the caller owns, and a failed creation or write is thrown as a write_error. The
 * attribute setters share one path: they choose a type and a dataspace, and write_attr replaces an
 * attribute of the same name, creates the new one and writes the value.
 */
#include "h5_types.h"

#include <cstddef>

namespace velk_h5 {

using velk_export_detail::element_kind;

namespace {

// Predefined types belong to the library and cannot be changed, so the handle gets a copy that may
// be resized and closed.
handle copy_of(hid_t t) { return handle(H5Tcopy(t), "copying a type"); }

void insert(hid_t compound, const char* name, size_t offset, hid_t member) {
    check(H5Tinsert(compound, name, offset, member), std::string("compound member ") + name);
}

handle compound(size_t size) { return handle(H5Tcreate(H5T_COMPOUND, size), "creating a compound type"); }

handle slow_type() {
    using velk_export_detail::slow_record;
    // Size and offsets come from the struct itself, so the type matches the record in memory,
    // including any padding between members.
    handle t = compound(sizeof(slow_record));
    insert(t.get(), "time", offsetof(slow_record, time_us), H5T_NATIVE_INT64);
    insert(t.get(), "status", offsetof(slow_record, status), H5T_NATIVE_INT32);
    insert(t.get(), "value", offsetof(slow_record, value), H5T_NATIVE_FLOAT);
    return t;
}

handle name_value_type() {
    using velk_export_detail::name_value_record;
    handle name = copy_of(H5T_C_S1);
    // The size covers the whole array: with NUL padding, a name that fills it needs no terminator.
    check(H5Tset_size(name.get(), sizeof(name_value_record::name)), "sizing the name type");
    // NUL-padded: numpy's "S80".
    check(H5Tset_strpad(name.get(), H5T_STR_NULLPAD), "padding the name type");
    handle t = compound(sizeof(name_value_record));
    // HDF5 copies the member type into the compound, so the name type may close when this function
    // returns.
    insert(t.get(), "name", offsetof(name_value_record, name), name.get());
    insert(t.get(), "value", offsetof(name_value_record, value), H5T_NATIVE_FLOAT);
    return t;
}

handle env_dict_type() {
    using velk_export_detail::env_dict_record;
    handle t = compound(sizeof(env_dict_record));
    insert(t.get(), "key", offsetof(env_dict_record, key), H5T_NATIVE_UINT32);
    insert(t.get(), "index", offsetof(env_dict_record, index), H5T_NATIVE_INT32);
    return t;
}

// Writes `value` of memory type `type` in `space` as attribute `name`.
void write_attr(hid_t obj, const char* name, hid_t type, hid_t space, const void* value) {
    // HDF5 refuses to create an attribute whose name is taken, so the old one goes first; its type
    // and shape may differ from the new one's.
    if (H5Aexists(obj, name) > 0) check(H5Adelete(obj, name), std::string("replacing attribute ") + name);
    handle a(H5Acreate2(obj, name, type, space, H5P_DEFAULT, H5P_DEFAULT), std::string("attribute ") + name);
    check(H5Awrite(a.get(), type, value), std::string("writing attribute ") + name);
}

void scalar_attr(hid_t obj, const char* name, hid_t type, const void* value) {
    handle space(H5Screate(H5S_SCALAR), "a scalar space");
    write_attr(obj, name, type, space.get(), value);
}

}  // namespace

handle element_type(element_kind k) {
    switch (k) {
    case element_kind::u1: return copy_of(H5T_NATIVE_UINT8);
    case element_kind::u2: return copy_of(H5T_NATIVE_UINT16);
    case element_kind::u4: return copy_of(H5T_NATIVE_UINT32);
    case element_kind::i2: return copy_of(H5T_NATIVE_INT16);
    case element_kind::i4: return copy_of(H5T_NATIVE_INT32);
    case element_kind::i8: return copy_of(H5T_NATIVE_INT64);
    case element_kind::f4: return copy_of(H5T_NATIVE_FLOAT);
    case element_kind::f8: return copy_of(H5T_NATIVE_DOUBLE);
    case element_kind::slow: return slow_type();
    case element_kind::name_value: return name_value_type();
    case element_kind::env_dict: return env_dict_type();
    }
    throw write_error("unknown element kind");
}

handle text_type() {
    handle t = copy_of(H5T_C_S1);
    check(H5Tset_size(t.get(), H5T_VARIABLE), "a text type");
    check(H5Tset_cset(t.get(), H5T_CSET_UTF8), "a text type");
    return t;
}

void set_text_attr(hid_t obj, const char* name, const std::string& text) {
    handle t = text_type();
    // The value of a variable-length string is a char pointer, so HDF5 is given the address of p,
    // not the text itself.
    const char* p = text.c_str();
    scalar_attr(obj, name, t.get(), &p);
}

void set_texts_attr(hid_t obj, const char* name, const std::vector<std::string>& texts) {
    handle t = text_type();
    // The pointers refer to the strings in texts, which must stay unchanged until the write is
    // over.
    std::vector<const char*> ps;
    for (const std::string& s : texts) ps.push_back(s.c_str());
    const hsize_t n = ps.size();
    handle space(H5Screate_simple(1, &n, nullptr), "a text list space");
    write_attr(obj, name, t.get(), space.get(), ps.data());
}

void set_int_attr(hid_t obj, const char* name, int64_t value) {
    scalar_attr(obj, name, H5T_NATIVE_INT64, &value);
}

void set_float_attr(hid_t obj, const char* name, double value) {
    scalar_attr(obj, name, H5T_NATIVE_DOUBLE, &value);
}

}  // namespace velk_h5
