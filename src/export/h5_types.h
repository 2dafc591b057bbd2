// HDF5 types of the exported elements and the writers of attributes.
#pragma once

#include <hdf5.h>

#include <string>
#include <vector>

#include "element_kind.h"
#include "h5_handle.h"

namespace velk_h5 {

// A new type (the caller owns it) whose file layout is the element's
// memory layout.
handle element_type(velk_export_detail::element_kind k);
// Variable-length UTF-8 text, as h5py writes str.
handle text_type();

// Attributes on an object; each replaces one of the same name.
void set_text_attr(hid_t obj, const char* name, const std::string& text);
void set_texts_attr(hid_t obj, const char* name, const std::vector<std::string>& texts);
void set_int_attr(hid_t obj, const char* name, int64_t value);
void set_float_attr(hid_t obj, const char* name, double value);

}  // namespace velk_h5
