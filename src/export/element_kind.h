// The element types of exported rows: the numbers of spectra, device blocks
// and images, and the records of slow channels, name-value blocks and
// environment dictionaries, each laid out in memory exactly as in the file
// (host order, packed), so that rows go into chunks as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk_export_detail {

enum class element_kind { u1, u2, u4, i2, i4, i8, f4, f8, slow, name_value, env_dict };

// One value of a slow channel (update, begin and end of run, environment).
struct slow_record {
    int64_t time_us;  // µs since the epoch
    int32_t status;
    float value;
};
static_assert(sizeof(slow_record) == 16, "slow_record is packed");

struct name_value_record {
    char name[80];  // NUL-padded
    float value;
};
static_assert(sizeof(name_value_record) == 84, "name_value_record is packed");

struct env_dict_record {
    uint32_t key;
    int32_t index;
};
static_assert(sizeof(env_dict_record) == 8, "env_dict_record is packed");

size_t element_size(element_kind k);
// "u2", "f4", "slow", ...: for messages.
const char* element_name(element_kind k);

}  // namespace velk_export_detail
