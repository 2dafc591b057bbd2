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
    // Made with the mode a new OUT would get (the umask applies), which
    // mkstemp's 0600 would not give.
    std::string name;
    int fd = -1;
    for (unsigned k = 0; fd < 0 && k < 100; ++k) {
        name = dir_of(out) + "/." + base_of(out) + ".part-" + std::to_string(getpid()) + "-" + std::to_string(k);
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *why = "cannot write in " + dir_of(out) + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    temp_ = name;
    return true;
}

hid_t output_file::create() {
    velk_h5::handle fapl(H5Pcreate(H5P_FILE_ACCESS), "file access properties");
    // Closing fails while an object of the file is open: the file would
    // stay open (and unflushed) behind the rename otherwise.
    velk_h5::check(H5Pset_fclose_degree(fapl.get(), H5F_CLOSE_SEMI), "file close degree");
    file_ = velk_h5::handle(H5Fcreate(temp_.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), "creating " + temp_);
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
    temp_.clear();
    return true;
}

void output_file::discard() {
    // Closed outright: nothing of it is kept.
    if (file_.valid() && H5Fclose(file_.get()) >= 0) file_.release();
    file_.reset();
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

output_file::~output_file() { discard(); }

}  // namespace velk_export_detail
