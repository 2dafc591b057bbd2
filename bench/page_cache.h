// The run's files put into the page cache the way a reader of stored runs
// finds them.
//
// How a file's pages came into the cache decides how many pages each page
// fault of a mapping can map at once: pages faulted in one at a time (a
// mapping read without readahead) stay single pages, a file read back from
// storage sits in large folios (built by the kernel's readahead). The
// library maps its channel baskets, so a cache directory left in single
// pages charged the serial pass about 12 ms of page faults per pass that a
// stored run does not cost.
#pragma once

#include <string>
#include <vector>

namespace velk_bench {

// Writes back, drops and reads again every file of the list; false (with a
// line on stderr) when one could not be read.
bool read_back_from_storage(const std::vector<std::string>& files);

}  // namespace velk_bench
