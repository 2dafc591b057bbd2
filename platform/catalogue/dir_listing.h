// Reading a directory whole, for scans whose results must not depend on the
// order the file system lists its entries in.
#pragma once

#include <string>
#include <vector>

// The entry names of `dir` except "." and "..", sorted byte-wise. 0 on
// success (`names` replaced); otherwise the errno of the failure, with
// `names` untouched.
int velk_list_directory(const std::string& dir, std::vector<std::string>* names);
