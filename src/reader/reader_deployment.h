// Deployment settings of the reader: the built-in data path lists and the
// host-name markers that choose a site's list. The values here are
// placeholders; a site sets its own before building. Every list starts with
// the local pool directory; entries are separated by ":".
//
// Choice at construction (2010 and 2024 readers; the legacy reader uses the
// general list only): VELK_DAQ_DATA_PATH_LIST when set (even empty), else the
// list of the first site whose marker occurs in the host name, else the
// general list.
#pragma once

namespace velk_reader_deployment {

// 14 entries.
constexpr const char* general_path_list =
    "/space/POOL:/daq/data/d01:/daq/data/d02:/daq/data/d03:/daq/data/d04:/daq/data/d05:"
    "/daq/data/d06:/daq/data/d07:/daq/data/d08:/daq/data/d09:/daq/data/d10:/daq/data/d11:"
    "/daq/data/d12:/daq/data/d13";

struct site {
    const char* marker;     // plain substring of the host name
    const char* path_list;  // that site's data path list
};

// Tested in this order; the first marker found in the host name wins.
constexpr site sites[] = {
    {"site-a", "/space/POOL:/daq/site_a/d01:/daq/site_a/d02:/daq/site_a/d03:/daq/site_a/d04:"
               "/daq/site_a/d05:/daq/site_a/d06:/daq/site_a/d07:/daq/site_a/d08"},  // 9 entries
    {"site-b", "/space/POOL:/daq/site_b/d01"},                                      // 2 entries
    {"site-c", "/space/POOL:/daq/site_c/d01"},                                      // 2 entries
};

}  // namespace velk_reader_deployment
