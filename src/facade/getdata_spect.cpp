// Spectra: member samples, sampling parameters, regions of interest.
#include <cstdio>

#include "getdata_access.h"

using A = velk_getdata_access;

// A member number out of range is reported, while a channel without data gives null silently. With
// Nmemb = 4 the members are 0 to 3.
const void* velk_daq_getdata::GetSpect(int memb) {
    if (memb < 0 || memb >= Nmemb) {
        velk_msg::out(velk_msg::error, "GetSpect() invalid memb:%d  max: %d\n", memb, Nmemb);
        velk_msg::flush_out();
        return nullptr;
    }
    if (Data == nullptr) return nullptr;
    return A::with_header(*this, static_cast<const void*>(nullptr),
                          [&](auto* h) { return velk_facade::pointer_to_data(h, memb); });
}

int velk_daq_getdata::GetSpectPar(float* start, float* inc, float* mean, int* ndata, int ch, int* groups,
                                  int* groups_inc, velk_spect_statistics_2010* stat) {
    if (Data == nullptr) return -2;
    // Preset before the lookup, because not every type writes them; a caller therefore finds
    // defined values even when the result is -1, but not when it is -2.
    if (groups != nullptr) *groups = 1;
    if (groups_inc != nullptr) *groups_inc = 0;
    // The fallback is true, so a cursor without a channel header counts as a failure.
    const bool failed = A::with_header(*this, true, [&](auto* h) {
        return velk_facade::spect_params(h, start, inc, mean, ndata, ch, groups, groups_inc, stat);
    });
    if (!failed) return 0;
    velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetSpectPar: error datatype:" << DataType
                                    << " data_2010: " << (data_2010 ? 1 : 0) << std::endl;
    return -1;
}

float velk_daq_getdata::GetSpectVal(int imb, int i) {
    int ndata = 0, groups = 1;
    if (GetSpectPar(nullptr, nullptr, nullptr, &ndata, imb, &groups, nullptr, nullptr) != 0) return 0.0f;
    if (groups == 0) groups = 1;
    // The index runs on through the groups: 100 samples in 4 groups allow 0 to 399. The product is
    // formed in 64 bits, since 70000 samples in 70000 groups would overflow an int.
    if (i < 0 || int64_t(i) >= int64_t(ndata) * groups) {
        velk_msg::out(velk_msg::error, "GetSpectVal() index is too big: %d max: %d\n", i, ndata);
        velk_msg::flush_out();
        return 0.0f;
    }
    double v = 0;
    // bounded by the block: the samples behind member imb's start
    const bool failed = A::with_header(*this, true, [&](auto* h) { return velk_facade::spect_value(h, imb, i, &v); });
    return failed ? 0.0f : float(v);
}

int velk_daq_getdata::GetRoiPar(const void** blk, float* start, float* inc, float* mean, int* ndata, int ch) {
    const int t = A::type_code(*this);
    const bool roi = t >= VELK_BLOCK_IMG_ROI1 && t <= VELK_BLOCK_IMG_ROI3;
    // For 2010 and 2024 channels a wrong type is refused without a message; the legacy branches
    // below print one.
    if (data_2010 || data_2024) {
        if (Status != 1 || ChanHeader_2010 == nullptr || !roi) return -1;
    } else if (ChanHeader == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetRoiPrm: " << Status << " ChanHeader == NULL"
                                        << std::flush;
        return -1;
    } else if (Status != 1 || !roi) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetRoiPrm: " << Status << " DType" << DataType
                                        << std::flush;
        return -1;
    }
    if (Data == nullptr) return -2;
    const void* head = nullptr;
    const bool failed = A::with_header(*this, true, [&](auto* h) {
        // Adding 1 steps over a whole header of h's own type, so the address is right for each
        // generation although the header sizes may differ.
        head = h + 1;  // the region's head follows the channel header
        return velk_facade::spect_params(h, start, inc, mean, ndata, ch, nullptr, nullptr, nullptr);
    });
    if (failed) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetSpectPar: error datatype" << DataType << std::endl;
        return -1;
    }
    // Written only on success, so a failing call leaves the caller's pointer as it was.
    if (blk != nullptr) *blk = head;
    return 0;
}

int velk_daq_getdata::GetDescr() {
    // Tested first, so a legacy channel without data gives -2 and not -1.
    if (Data == nullptr) return -2;
    if (ChanHeader_2010 == nullptr) return -1;  // legacy channels have no description
    return get_spect_code_description_2010(ChanHeader_2010);
}
