// Making answer records of the run catalogue. Internal to the platform library.
#pragma once

#include <string>
#include <vector>

#include "run_catalogue.h"

namespace velk_catalogue {

// A new record holding malloc'ed copies of `names` (at least one); null when
// an allocation failed (nothing is left allocated then).
velk_root_xml_files* make_record(const std::vector<std::string>& names);

}  // namespace velk_catalogue
