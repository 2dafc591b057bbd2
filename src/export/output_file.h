// The export's file under a temporary name beside OUT (".NAME.part-PID-K"
// in OUT's directory), renamed to OUT only once it is complete and closed;
// destroyed without commit, it removes the temporary file. So an
// interrupted export never leaves a file named OUT, and one killed outright
// leaves only the temporary name.
#pragma once

#include <hdf5.h>

#include <string>

#include "h5_handle.h"

namespace velk_export_detail {

class output_file {
public:
    // Checks OUT (it must not exist unless `overwrite`) and that its
    // directory may be written, and picks the temporary name; false with
    // the reason in *why.
    bool prepare(const std::string& out, bool overwrite, std::string* why);
    // Creates the HDF5 file under the temporary name, a new file.
    hid_t create();
    hid_t id() const { return file_.get(); }
    // Closes the file and renames it to OUT; false with the reason in *why
    // (the temporary file is removed then too).
    bool commit(std::string* why);
    ~output_file();

private:
    void discard();

    std::string out_, temp_;
    bool overwrite_ = false;
    bool created_ = false;  // the temporary file exists
    velk_h5::handle file_;
};

}  // namespace velk_export_detail
