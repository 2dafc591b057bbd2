// Channel descriptions, loaded from a file's XML channel description table.
#pragma once

#include <vector>

#include "event.h"

struct stat_descr {
    int stat;
    char stat_name[64];
    char stat_desc[80];
    char units[16];
};

struct bit_descr {
    int bit;
    char bit_name[64];
    char bit_desc[80];
};

struct dim_descr {
    int dim;
    char dim_name[64];
    char dim_desc[80];
    char units[16];
    int nstats;
    std::vector<stat_descr*> stats;  // owned by the description list's owner
};

struct chan_descr_2010 {
    int stream;
    unsigned int ev_type;
    int count;
    unsigned int dtype;
    int db_key;
    char prop_name[256];
    char daq_name[256];
    char prop_desc[256];
    char units[16];
    int max_size;
    int nbits;
    std::vector<bit_descr*> bits;  // owned
    int ndims;
    std::vector<dim_descr*> dims;  // owned
    char sb_name[256];
    int set_point;
    char subsystem[64];
};

// Parses the XML text of a description table and appends one new
// chan_descr_2010 (operator new; bits, dims and stats likewise) per described
// channel to `list`. 0 on success; nonzero when the text is missing, not
// NUL-terminated within the table, or not a valid description document.
int velk_load_chan_descr(const velk_xml_chan_descr_header* xcd, std::vector<chan_descr_2010*>* list);
int velk_load_chan_descr_2024(const velk_xml_chan_descr_header_2024* xcd, std::vector<chan_descr_2010*>* list);

// Prints each description of the list on standard output.
void print_velk_chan_descr(const std::vector<chan_descr_2010*>* list);

// Releases every description of `list` with everything it owns (its stats
// included) and empties the list. For callers that own a loaded list outright.
void velk_free_chan_descr_list(std::vector<chan_descr_2010*>* list);
