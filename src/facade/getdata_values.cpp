// Single values: texts, update records, name-value lists, and GetDataPtrs.
#include <cstring>

#include "getdata_access.h"

namespace {

using A = velk_getdata_access;

// The current channel's name-value entries: how many the block holds of its
// ndata, and the first; false without a whole block head.
bool name_values(const velk_daq_getdata& c, int* n, const velk_name_value_channel** first) {
    // Without a channel header the lambda never runs and n is not written, so callers set their
    // count to 0 beforehand.
    return A::with_header(c, false, [&](auto* h) {
        *n = 0;
        if (velk_facade::spect_params(h, nullptr, nullptr, nullptr, n, 0, nullptr, nullptr, nullptr)) return false;
        *first = static_cast<const velk_name_value_channel*>(velk_facade::pointer_to_data(h, 0));
        return true;
    });
}

float entry_value(const velk_name_value_channel* first, int i) {
    float v;
    // The entry lies in a raw data block and its float may not be aligned, so the bytes are copied
    // instead of read through a float pointer. The caller must have checked i against the count.
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(first + i) + offsetof(velk_name_value_channel, value),
                sizeof v);
    return v;
}

// The first slow record's value (update, run or environment block); false
// when the block holds no whole record.
bool slow_value(const velk_daq_getdata& c, float* v, int* status, time_stamp* t) {
    // Always record 0; status and t may be null, as GetSingle passes them.
    return A::with_header(c, false, [&](auto* h) { return get_update_params(h, 0, nullptr, status, t, v) == 0; });
}

// The update type has one code in legacy blocks and another in 2010 ones, so the code to compare
// with depends on which header is set. Run and environment blocks do not pass, although slow_value
// can read them.
bool is_update_type(const velk_daq_getdata& c) {
    const int t = A::type_code(c);
    return c.GetChanHead() != nullptr ? t == VELK_UPD_BLOCK : t == VELK_UPD_BLOCK_2010;
}

}  // namespace

// The member number is ignored: a channel holds one text. ChanHeader is set for legacy channels
// only, so others get null, and so does a call without len.
const char* velk_daq_getdata::GetString(int, int* len) {
    if (Status != 1 || ChanHeader == nullptr || Data == nullptr || len == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetString: " << Status << std::flush;
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(Data);
    *len = int(strnlen(text, A::bytes_from_data(*this)));
    return text;
}

// Returns true on failure, like the other bool getters here.
bool velk_daq_getdata::GetSlowPrm(float* dt, int* sts, int64_t* tml) {
    if (Status != 1 || Data == nullptr || !is_update_type(*this)) return true;
    float v = 0;
    int st = 0;
    // Read into locals first, so a failing call leaves the caller's variables untouched.
    time_stamp t{};
    if (!slow_value(*this, &v, &st, &t)) return true;  // no whole update record
    if (dt != nullptr) *dt = v;
    if (sts != nullptr) *sts = st;
    if (tml != nullptr) *tml = int64_t(t.timeup);
    return false;
}

bool velk_daq_getdata::GetValNamPrm(const velk_name_value_block** blk, int* id, const char** comment, int* ndata,
                                    const velk_name_value_channel** data) {
    int n = 0;
    const velk_name_value_channel* first = nullptr;
    if (Status != 1 || A::type_code(*this) != VELK_BLOCK_NAME_VALUE || !name_values(*this, &n, &first)) return true;
    // The null fallback cannot come back here: name_values has just succeeded through the same
    // header.
    const auto* block = A::with_header(*this, static_cast<const velk_name_value_block*>(nullptr), [](auto* h) {
        return reinterpret_cast<const velk_name_value_block*>(h + 1);  // right after the channel header
    });
    if (blk != nullptr) *blk = block;
    if (id != nullptr) *id = block->id;
    // The text goes to a buffer of the cursor, which the next successful call overwrites, also one
    // made inside GetDataPtrs. Callers that keep the comment must copy it.
    velk_facade::copy_bounded(block->comment, sizeof block->comment, comment_, sizeof comment_);
    if (comment != nullptr) *comment = comment_;
    if (ndata != nullptr) *ndata = n;
    // An empty list is a success with ndata 0 and a null data pointer.
    if (data != nullptr) *data = n > 0 ? first : nullptr;
    return false;
}

// The checks GetValNamChan and GetSingle share; their messages name `who`.
bool velk_getdata_access::value_checks(const velk_daq_getdata& c, const char* who, bool type_ok) {
    // The generation decides which header must be present, and a missing one gets its own message
    // only while Status is 1.
    const bool wide = c.data_2010 || c.data_2024;
    if (c.Status == 1 && (wide ? c.ChanHeader_2010 == nullptr : c.ChanHeader == nullptr)) {
        velk_msg::cout(velk_msg::error) << who << c.Status
                                        << (wide ? " ChanHeader_2010 == NULL" : " ChanHeader == NULL") << std::flush;
        return false;
    }
    if (c.Status != 1 || !type_ok) {
        velk_msg::cout(velk_msg::error) << who << c.Status << " DType" << c.DataType << std::flush;
        return false;
    }
    return true;
}

bool velk_daq_getdata::GetValNamChan(const char** name, float* dt, int imb) {
    const bool nv = A::type_code(*this) == VELK_BLOCK_NAME_VALUE;
    if (!A::value_checks(*this, "velk_daq_getdata::GetValNamChan() ", nv)) return true;
    int n = 0;
    const velk_name_value_channel* first = nullptr;
    // If the block head is not whole, n is still 0 and the message shows max 0. With n = 8 the
    // members are 0 to 7.
    if (!name_values(*this, &n, &first) || imb < 0 || imb >= n) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetValNamChan()  channel is too big " << imb
                                        << " max: " << n << std::flush;
        return true;
    }
    if (dt != nullptr) *dt = entry_value(first, imb);
    // The name is held in one buffer of the cursor, so a second successful call replaces the text
    // behind the first pointer.
    velk_facade::copy_bounded(first[imb].name, sizeof first[imb].name, member_text_, sizeof member_text_);
    if (name != nullptr) *name = member_text_;
    return false;
}

// A failure gives 0.0f, which a caller cannot tell from a stored zero; GetValNamChan reports the
// two apart.
float velk_daq_getdata::GetSingle(int imb) {
    const bool update = is_update_type(*this);
    const bool nv = A::type_code(*this) == VELK_BLOCK_NAME_VALUE;
    if (!A::value_checks(*this, "velk_daq_getdata::GetSingle: ", update || nv)) return 0.0f;
    // An update channel gives its first record whatever imb is; the member number counts only for
    // name-value lists.
    if (update) {
        float v = 0;
        return Data != nullptr && slow_value(*this, &v, nullptr, nullptr) ? v : 0.0f;
    }
    int n = 0;
    const velk_name_value_channel* first = nullptr;
    if (!name_values(*this, &n, &first) || imb < 0 || imb >= n) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetSingle: member number is too big " << imb
                                        << " max: " << n << std::flush;
        return 0.0f;
    }
    return entry_value(first, imb);
}

namespace {

// A value channel's value: entry `sub` of a fast name-value block, or the
// first record of a slow block. 0, or 2 (no such value) or 3 (not a value).
int value_of(velk_daq_getdata& c, int sub, float* dt) {
    float v = 0;
    if (c.GetChanType() == 1) {
        if (A::type_code(c) != VELK_BLOCK_NAME_VALUE) return 3;
        int n = 0;
        // The range is checked here, so GetValNamChan below neither fails nor prints its message,
        // and its result can be dropped.
        if (c.GetValNamPrm(nullptr, nullptr, nullptr, &n, nullptr) || sub < 0 || sub >= n) return 2;
        c.GetValNamChan(nullptr, &v, sub);
    } else if (c.GetData() == nullptr || !slow_value(c, &v, nullptr, nullptr)) {
        return 2;
    }
    if (dt != nullptr) *dt = v;
    return 0;
}

}  // namespace

// Fills dt for value channels and arr for spectra, and leaves the other one alone. 0 is success,
// negative codes mean no usable current channel, positive ones that this channel or member gives
// no such result.
int velk_daq_getdata::GetDataPtrs(const char* name, float* dt, const void** arr, int subchan) {
    if (Status != 1) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetDataPtrs: wrong status= " << Status << std::endl;
        return -1;
    }
    if (Data == nullptr) return -2;
    int k = PropType;
    // With a name the cursor moves to that channel and stays there; without one the current
    // channel is used. A failed selection, 0 or negative, becomes 3.
    if (name != nullptr && (k = SetProp(name)) <= 0) return 3;
    switch (k) {
    case 3:
        if (subchan < 0 || subchan >= Nmemb) return 2;
        GetSpectPar(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        if (arr != nullptr) *arr = GetSpect(subchan);
        return 0;
    case 2: return value_of(*this, subchan, dt);
    case 1:
    case 4: return 3;
    // Equipment data, PropType 5, ends up here.
    default: return 4;
    }
}
