// The facade data object's prints of its file list, its property list and
// the current result list, channel by channel. velk_daq_data calls them
// only while its Status is 1 (the file and property prints always). The
// result-list prints walk `res` when it holds entries, else `res2024`; an
// absent list counts as empty, absent entries and entries without event or
// channel header are skipped; each entry is read with its own layout.
#pragma once

#include <string>
#include <vector>

#include "event_util.h"
#include "velk_daq_records.h"

namespace velk_facade {

using result_list = std::vector<velk_channel_entry_long*>;
using result_list_2024 = std::vector<velk_channel_entry_long_2024*>;

void print_files(int nfile, const std::vector<std::string>* files);
void print_props(int nprop, const std::vector<velk_sprop*>* lprop);
// `legacy_reader`: the legacy or 2010 reader is present; `reader_2024`: only
// the 2024 reader is.
void print_header(const result_list* res, const result_list_2024* res2024, bool legacy_reader, bool reader_2024);
void print_fast(const result_list* res, const result_list_2024* res2024);
void print_name_value(const result_list* res, const result_list_2024* res2024);
void print_slow(const result_list* res, const result_list_2024* res2024);
void print_image(const result_list* res, const result_list_2024* res2024);

}  // namespace velk_facade
