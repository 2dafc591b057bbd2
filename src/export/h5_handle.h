// Ownership of HDF5 identifiers, and HDF5's failures as exceptions: every
// call the exporter makes is checked, and the first failure ends the export
// with a message naming what was being written.
#pragma once

#include <hdf5.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace velk_h5 {

// A failure of HDF5 or of the file system while writing.
struct write_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws write_error with `what` and the innermost text of HDF5's error
// stack, when `status` is negative; returns it otherwise.
herr_t check(herr_t status, const std::string& what);
hid_t check_id(hid_t id, const std::string& what);

// Owns one identifier; closes it with H5Idec_ref, which serves every kind.
class handle {
public:
    handle() = default;
    explicit handle(hid_t id) : id_(id) {}
    handle(hid_t id, const std::string& what) : id_(check_id(id, what)) {}
    ~handle() { reset(); }
    handle(handle&& o) noexcept : id_(std::exchange(o.id_, H5I_INVALID_HID)) {}
    handle& operator=(handle&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, H5I_INVALID_HID);
        }
        return *this;
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;

    hid_t get() const { return id_; }
    // Gives the identifier up without closing it.
    hid_t release() { return std::exchange(id_, H5I_INVALID_HID); }
    bool valid() const { return id_ >= 0; }
    void reset() {
        if (id_ >= 0) H5Idec_ref(id_);
        id_ = H5I_INVALID_HID;
    }

private:
    hid_t id_ = H5I_INVALID_HID;
};

// While it lives, HDF5 prints no error stack of its own (the exporter's
// message says what failed); the previous setting comes back afterwards.
class quiet_errors {
public:
    quiet_errors();
    ~quiet_errors();
    quiet_errors(const quiet_errors&) = delete;
    quiet_errors& operator=(const quiet_errors&) = delete;

private:
    H5E_auto2_t func_ = nullptr;
    void* data_ = nullptr;
};

}  // namespace velk_h5
