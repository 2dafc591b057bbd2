// /losses: what the reader did not deliver and what the exporter could not
// store, one record per file, channel and reason with a count; an empty
// table when nothing was lost.
#pragma once

#include <hdf5.h>

#include <vector>

#include "velk_export.h"

namespace velk_export_detail {

void write_losses(hid_t file, const std::vector<velk_export_loss>& losses);

}  // namespace velk_export_detail
