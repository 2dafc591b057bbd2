// The platform's per-header-size operations under one name each, so that
// code templated on a generation calls the right one.
#pragma once

#include "event_util.h"

namespace velk_facade {

// The three unnamed outputs are never written, so a caller that needs them must set them
// beforehand, as GetSpectPar does with its group values. Like the 2010 overload, this returns true
// on failure.
inline bool spect_params(const velk_serv_block_subhead* h, float* start, float* inc, float* mean, int* ndata, int ch,
                         int*, int*, velk_spect_statistics_2010*) {
    return get_spect_params_for_data_type_2009(h, start, inc, mean, ndata, ch);  // no groups, no statistics
}
// The platform function takes ch last, behind the statistics, while this one keeps the order of
// the legacy overload. A template can therefore use one argument list for both header types.
inline bool spect_params(const velk_serv_block_subhead_2010* h, float* start, float* inc, float* mean, int* ndata,
                         int ch, int* groups, int* groups_inc, velk_spect_statistics_2010* stat) {
    return get_spect_params_for_data_type_2010(h, start, inc, mean, ndata, groups, groups_inc, stat, ch);
}
// The header type alone picks the overload, so a generic lambda with an auto pointer reaches the
// right platform call without testing the generation.
inline const void* pointer_to_data(const velk_serv_block_subhead* h, int memb) {
    return get_pointer_to_data_2009(h, memb);
}
inline const void* pointer_to_data(const velk_serv_block_subhead_2010* h, int memb) {
    return get_pointer_to_data_2010(h, memb);
}
inline bool spect_value(const velk_serv_block_subhead* h, int memb, int64_t i, double* v) {
    return get_spect_value_2009(h, memb, i, v);
}
inline bool spect_value(const velk_serv_block_subhead_2010* h, int memb, int64_t i, double* v) {
    return get_spect_value_2010(h, memb, i, v);
}
inline int channel_number(uint32_t dtype, const velk_serv_block_subhead* h) { return get_channel_number_2009(dtype, h); }
inline int channel_number(uint32_t dtype, const velk_serv_block_subhead_2010* h) { return get_channel_number(dtype, h); }

}  // namespace velk_facade
