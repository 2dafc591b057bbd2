// The data file names of a list file, read as the facade's Init reads them:
// one name a line, the first word of the line; lines whose first column
// holds "#", "%" or "*", lines shorter than five characters and lines
// without a word are skipped. A name of PATH_MAX characters or more is
// skipped with a message on standard error that starts with `who`.
#pragma once

#include <string>
#include <vector>

// Appends the names, in order, to `names`. 0, or -1 when the list file
// cannot be opened (errno says why; `names` is untouched).
int velk_daq_list_file(const char* path, std::vector<std::string>* names, const char* who);
