/*
 * Gives each element kind its size in bytes and its name for messages. Neither switch has a
 * default, so a compiler that warns about unhandled enumerators points at both when a kind is
 * added.
 */
#include "element_kind.h"

namespace velk_export_detail {

size_t element_size(element_kind k) {
    switch (k) {
    case element_kind::u1: return 1;
    case element_kind::u2:
    case element_kind::i2: return 2;
    case element_kind::u4:
    case element_kind::i4:
    case element_kind::f4: return 4;
    case element_kind::i8:
    case element_kind::f8: return 8;
    // The record sizes follow the structs, whose static_asserts pin them to 16, 84 and 8 bytes.
    case element_kind::slow: return sizeof(slow_record);
    case element_kind::name_value: return sizeof(name_value_record);
    case element_kind::env_dict: return sizeof(env_dict_record);
    }
    // Reached only by a value outside the enumerators, each of which returns above.
    return 0;
}

const char* element_name(element_kind k) {
    switch (k) {
    case element_kind::u1: return "u1";
    case element_kind::u2: return "u2";
    case element_kind::u4: return "u4";
    case element_kind::i2: return "i2";
    case element_kind::i4: return "i4";
    case element_kind::i8: return "i8";
    case element_kind::f4: return "f4";
    case element_kind::f8: return "f8";
    case element_kind::slow: return "slow record";
    case element_kind::name_value: return "name-value record";
    case element_kind::env_dict: return "environment dictionary record";
    }
    return "?";
}

}  // namespace velk_export_detail
