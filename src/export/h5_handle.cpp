/*
 * Turns a negative HDF5 status or identifier into a write_error that carries the innermost text of
 * the error stack, and switches the library's own error printing off for the life of a
 * quiet_errors.
 */
#include "h5_handle.h"

namespace velk_h5 {

namespace {

// The description of the innermost entry of the thread's error stack.
std::string innermost_error() {
    std::string text;
    auto walk = [](unsigned n, const H5E_error2_t* e, void* out) -> herr_t {
        // Walking upward starts at the innermost entry, so n == 0 is the most specific one; later
        // entries leave the text alone.
        if (n == 0 && e->desc != nullptr) *static_cast<std::string*>(out) = e->desc;
        return 0;
    };
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, walk, &text);
    H5Eclear2(H5E_DEFAULT);
    return text;
}

[[noreturn]] void fail(const std::string& what) {
    const std::string why = innermost_error();
    throw write_error(why.empty() ? what : what + ": " + why);
}

}  // namespace

herr_t check(herr_t status, const std::string& what) {
    if (status < 0) fail(what);
    return status;
}

hid_t check_id(hid_t id, const std::string& what) {
    if (id < 0) fail(what);
    return id;
}

quiet_errors::quiet_errors() {
    H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

quiet_errors::~quiet_errors() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }

}  // namespace velk_h5
