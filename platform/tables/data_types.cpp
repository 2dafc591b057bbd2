// The sub-block type table: what each data-type code carries.
#include <cstdlib>
#include <cstring>

#include "event_util.h"

namespace {

// code, name, kind, element size, channels, single type
const velk_data_type_info kTypes[] = {
    {VELK_UPD_BLOCK, "UPD", VELK_KIND_SLOW, 0, 1, VELK_UPD_BLOCK},
    {VELK_ENV_DICT_BLOCK, "ENV_DICT", VELK_KIND_ENV_DICT, 4, 1, VELK_ENV_DICT_BLOCK},
    {VELK_ENV_BLOCK, "ENV", VELK_KIND_ENV, 0, 1, VELK_ENV_BLOCK},
    {VELK_BOR_BLOCK, "BOR", VELK_KIND_SLOW, 0, 1, VELK_BOR_BLOCK},
    {VELK_EOR_BLOCK, "EOR", VELK_KIND_SLOW, 0, 1, VELK_EOR_BLOCK},
    {VELK_BLOCK_SPECT_FLOAT, "SPECT_FLOAT", VELK_KIND_SPECTRUM, 4, 1, VELK_BLOCK_SPECT_FLOAT},
    {VELK_BLOCK_SPECT_INT16, "SPECT_INT16", VELK_KIND_SPECTRUM, 2, 1, VELK_BLOCK_SPECT_INT16},
    {VELK_BLOCK_SPECT_INT32, "SPECT_INT32", VELK_KIND_SPECTRUM, 4, 1, VELK_BLOCK_SPECT_INT32},
    {VELK_BLOCK_SPECT_DOUBLE, "SPECT_DOUBLE", VELK_KIND_SPECTRUM, 8, 1, VELK_BLOCK_SPECT_DOUBLE},
    {VELK_BLOCK_SPECT_UINT8, "SPECT_UINT8", VELK_KIND_SPECTRUM, 1, 1, VELK_BLOCK_SPECT_UINT8},
    {VELK_BLOCK_SPECT_UINT16, "SPECT_UINT16", VELK_KIND_SPECTRUM, 2, 1, VELK_BLOCK_SPECT_UINT16},
    {VELK_BLOCK_SPECT_INT64, "SPECT_INT64", VELK_KIND_SPECTRUM, 8, 1, VELK_BLOCK_SPECT_INT64},
    {VELK_BLOCK_IMAGE, "IMAGE", VELK_KIND_IMAGE, 0, 1, VELK_BLOCK_IMAGE},
    {VELK_BLOCK_DEV_FLOAT_2, "DEV_FLOAT_2", VELK_KIND_SPECTRUM, 4, 2, VELK_BLOCK_SPECT_FLOAT},
    {VELK_BLOCK_DEV_FLOAT_4, "DEV_FLOAT_4", VELK_KIND_SPECTRUM, 4, 4, VELK_BLOCK_SPECT_FLOAT},
    {VELK_BLOCK_DEV_FLOAT_8, "DEV_FLOAT_8", VELK_KIND_SPECTRUM, 4, 8, VELK_BLOCK_SPECT_FLOAT},
    {VELK_BLOCK_DEV_INT16_2, "DEV_INT16_2", VELK_KIND_SPECTRUM, 2, 2, VELK_BLOCK_SPECT_INT16},
    {VELK_BLOCK_DEV_INT16_4, "DEV_INT16_4", VELK_KIND_SPECTRUM, 2, 4, VELK_BLOCK_SPECT_INT16},
    {VELK_BLOCK_DEV_INT16_8, "DEV_INT16_8", VELK_KIND_SPECTRUM, 2, 8, VELK_BLOCK_SPECT_INT16},
    {VELK_BLOCK_DEV_INT32_4, "DEV_INT32_4", VELK_KIND_SPECTRUM, 4, 4, VELK_BLOCK_SPECT_INT32},
    {VELK_BLOCK_DEV_INT32_8, "DEV_INT32_8", VELK_KIND_SPECTRUM, 4, 8, VELK_BLOCK_SPECT_INT32},
    {VELK_BLOCK_NAME_VALUE, "NAME_VALUE", VELK_KIND_NAME_VALUE, 0, 1, VELK_BLOCK_NAME_VALUE},
    {VELK_BLOCK_EQDATA, "EQDATA", VELK_KIND_EQDATA, 4, 1, VELK_BLOCK_EQDATA},
    {VELK_BLOCK_IMG_ROI1, "IMG_ROI1", VELK_KIND_ROI, 4, 1, VELK_BLOCK_IMG_ROI1},
    {VELK_BLOCK_IMG_ROI2, "IMG_ROI2", VELK_KIND_ROI, 4, 1, VELK_BLOCK_IMG_ROI2},
    {VELK_BLOCK_IMG_ROI3, "IMG_ROI3", VELK_KIND_ROI, 4, 1, VELK_BLOCK_IMG_ROI3},
    {VELK_BLOCK_IMAGE_EXT, "IMAGE_EXT", VELK_KIND_IMAGE_EXT, 0, 1, VELK_BLOCK_IMAGE_EXT},
    {VELK_BLOCK_GENERIC_SPECT, "GENERIC_SPECT", VELK_KIND_GENERIC, 0, 1, VELK_BLOCK_GENERIC_SPECT},
    {VELK_UPD_BLOCK_2010, "UPD_2010", VELK_KIND_SLOW, 0, 1, VELK_UPD_BLOCK_2010},
    {VELK_ENV_DICT_BLOCK_2010, "ENV_DICT_2010", VELK_KIND_ENV_DICT, 4, 1, VELK_ENV_DICT_BLOCK_2010},
    {VELK_ENV_BLOCK_2010, "ENV_2010", VELK_KIND_ENV, 0, 1, VELK_ENV_BLOCK_2010},
    {VELK_BOR_BLOCK_2010, "BOR_2010", VELK_KIND_SLOW, 0, 1, VELK_BOR_BLOCK_2010},
    {VELK_EOR_BLOCK_2010, "EOR_2010", VELK_KIND_SLOW, 0, 1, VELK_EOR_BLOCK_2010},
};

}  // namespace

// The pointer handed out points into the static table, so it stays valid for the whole run and
// must not be freed.
const velk_data_type_info* velk_data_type(uint32_t dtype) {
    // The upper 16 bits of `dtype` are dropped before the search, so 0x10006 finds the same entry
    // as 6.
    const int code = static_cast<int>(dtype & 0xffffu);
    for (const velk_data_type_info& t : kTypes)
        if (t.code == code) return &t;
    return nullptr;
}

int velk_data_type_by_name(const char* name) {
    // An empty name has to stop here: strtol would consume nothing, leave `end` on the terminator
    // and return 0, which the test below would then judge as the number 0.
    if (name == nullptr || *name == '\0') return -1;
    for (const velk_data_type_info& t : kTypes)
        if (std::strcmp(t.name, name) == 0) return t.code;
    char* end = nullptr;
    // Reached when no table name matches exactly, case included. Text with no number at its start
    // leaves `end` on its first character and "6x" leaves it on the x, so both give -1. A number
    // too large for long comes back clamped and fails the range test, as does 65542, whose low 16
    // bits alone would pass for 6.
    long code = std::strtol(name, &end, 10);
    // Range first: the table lookup looks at the low 16 bits only.
    if (*end != '\0' || code < 0 || code > 0xffff || velk_data_type(static_cast<uint32_t>(code)) == nullptr)
        return -1;
    return static_cast<int>(code);
}

namespace {

// Group count of a generic spectrum whose host-order head follows the header.
int generic_groups(const void* data, uint32_t data_len) {
    // Data too short for a whole head count as one group, so the copy below stays inside them.
    if (data_len < sizeof(velk_generic_spect_head)) return 1;
    velk_generic_spect_head head;
    // Copying the head out makes the read independent of how `data` is aligned.
    std::memcpy(&head, data, sizeof head);
    // A zero or negative count also answers 1, which keeps the result for a known type at least 1.
    return head.groups > 0 ? head.groups : 1;
}

// The `dtype` argument alone picks the type; the header's own dtype field is not consulted. The
// header matters just for generic spectra, and its size, taken from the template type, tells where
// the data begin.
template <class Header>
int channel_number(uint32_t dtype, const Header* header) {
    const velk_data_type_info* t = velk_data_type(dtype);
    if (t == nullptr) return 0;
    if (t->kind != VELK_KIND_GENERIC || header == nullptr) return t->channels;
    // `ldata` includes the header, so this test must come before the unsigned subtraction below,
    // which would wrap for a smaller value. With a 44-byte header and `ldata` 68, 24 bytes remain,
    // exactly one generic head.
    if (header->ldata <= sizeof(Header)) return 1;
    return generic_groups(reinterpret_cast<const unsigned char*>(header) + sizeof(Header),
                          header->ldata - static_cast<uint32_t>(sizeof(Header)));
}

}  // namespace

int get_channel_number(uint32_t dtype, const velk_serv_block_subhead_2010* header) {
    return channel_number(dtype, header);
}

int get_channel_number_2009(uint32_t dtype, const velk_serv_block_subhead* header) {
    return channel_number(dtype, header);
}
