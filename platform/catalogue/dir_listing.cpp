// Sorted directory listings.
#include "dir_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int velk_list_directory(const std::string& dir, std::vector<std::string>* names) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return errno != 0 ? errno : EIO;
    std::vector<std::string> found;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared before each
        // call tells them apart.
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) break;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) found.emplace_back(e->d_name);
    }
    // Saved at once, because closedir may change errno.
    const int err = errno;
    closedir(d);
    if (err != 0) return err;
    // std::string compares as unsigned bytes, independent of the locale.
    std::sort(found.begin(), found.end());
    // Reached only after a complete read, so a failure midway leaves the caller's list alone.
    names->swap(found);
    return 0;
}
