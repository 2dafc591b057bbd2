#include "output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velk_export_detail {

namespace {

std::string dir_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool output_file::prepare(const std::string& out, bool overwrite, std::string* why) {
    out_ = out;
    overwrite_ = overwrite;
    if (out.empty() || out.back() == '/') {
        *why = "no output file named";
        return false;
    }
    struct stat st;
    if (stat(out.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *why = out + " is a directory";
            return false;
        }
        if (!overwrite) {
            *why = out + " exists (--overwrite replaces it)";
            return false;
        }
    }
    const std::string dir = dir_of(out);
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        *why = "cannot write in " + dir + ": " + std::strerror(errno);
        return false;
    }
    // A name nobody holds; the file itself is made by create, exclusively.
    std::string name;
    struct stat taken;
    for (unsigned k = 0; name.empty() || lstat(name.c_str(), &taken) == 0; ++k)
        name = dir + "/." + base_of(out) + ".part-" + std::to_string(getpid()) + "-" + std::to_string(k);
    temp_ = name;
    return true;
}

hid_t output_file::create() {
    velk_h5::handle fapl(H5Pcreate(H5P_FILE_ACCESS), "file access properties");
    // Closing fails while an object of the file is open: the file would
    // stay open (and unflushed) behind the rename otherwise.
    velk_h5::check(H5Pset_fclose_degree(fapl.get(), H5F_CLOSE_SEMI), "file close degree");
    // A new file, never one truncated: ext4 writes a truncated file's
    // delayed blocks out when it is closed (0.1 s for 500 MB).
    file_ = velk_h5::handle(H5Fcreate(temp_.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, fapl.get()), "creating " + temp_);
    created_ = true;
    return file_.get();
}

bool output_file::commit(std::string* why) {
    if (file_.valid()) {
        // H5Fclose flushes; a failure there means the file is not whole.
        if (H5Fclose(file_.get()) < 0) {
            *why = "closing " + temp_ + " failed";
            discard();
            return false;
        }
        file_.release();
    }
    const int rc = overwrite_ ? rename(temp_.c_str(), out_.c_str())
                              : renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, out_.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
        *why = errno == EEXIST ? out_ + " appeared while exporting (--overwrite replaces it)"
                               : "renaming " + temp_ + " to " + out_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    created_ = false;
    temp_.clear();
    return true;
}

void output_file::discard() {
    // Closed outright: nothing of it is kept.
    if (file_.valid() && H5Fclose(file_.get()) >= 0) file_.release();
    file_.reset();
    if (created_) unlink(temp_.c_str());
    created_ = false;
    temp_.clear();
}

output_file::~output_file() { discard(); }

}  // namespace velk_export_detail
