// The export over one generation's reader (export_walk_impl.h), compiled
// once per generation in export_walk.cpp.
#pragma once

#include "export_plan.h"
#include "output_file.h"
#include "velk_export.h"

namespace velk_export_detail {

// What export_with answers when, trying generations, the reader found no
// file of its own generation to read.
constexpr int not_this_generation = 100;

// A velk_export_status, or not_this_generation when `probing` and the
// reader found no file of its generation.
template <class G>
int export_with(const velk_export_request& q, const export_plan& p, output_file& out, bool probing,
                velk_export_result* res);

}  // namespace velk_export_detail
