// Typed access to the data of one host-order channel block (a channel
// header followed by its data, `ldata` bytes in all): sampling parameters
// and samples of spectra, slow-data records, image frame heads, member names.
// Every operation reads only inside the `ldata` bytes of the block it is
// given; a block whose content does not fit its own heads is refused.
//
// `_2009` operations take legacy blocks (44-byte header), `_2010` operations
// 2010 and 2024 blocks (268-byte header); the unsuffixed ones are overloaded
// on the header type. Pointers handed out point into the given block and live
// as long as it does.
#pragma once

#include <cstdint>

#include "event.h"

// Sampling parameters of member `ch` of a block that carries samples
// (spectra, device blocks, equipment words, environment dictionaries,
// regions of interest, generic spectra, name-value lists). `start` and `inc`
// are the block's own axis (0 and 1 where it has none; a region of interest
// starts at its `roi_x`), `mean` the mean of the member's samples, `ndata`
// the member's sample count, bounded by the bytes present. The 2010 form also
// gives the group count and step of a generic spectrum (1 and 0 otherwise) and
// statistics: mask bits 0, 1, 2 with val[0] minimum, val[1] maximum, val[2]
// mean (mask 0 for an empty member). Null outputs are skipped. True on
// failure: no block, a type without samples (slow data, images, unknown
// codes), `ch` outside the members, or heads that do not fit the block.
bool get_spect_params_for_data_type_2009(const velk_serv_block_subhead* h, float* start, float* inc, float* mean,
                                         int* ndata, int ch);
bool get_spect_params_for_data_type_2010(const velk_serv_block_subhead_2010* h, float* start, float* inc,
                                         float* mean, int* ndata, int* groups, int* groups_inc,
                                         velk_spect_statistics_2010* stat, int ch);

// First sample of member `memb`, or null under the failures above or when
// the member holds no sample. Samples are of the element type that
// get_spect_code_description_2010 names; a name-value list answers its first
// velk_name_value_channel entry.
const void* get_pointer_to_data_2009(const velk_serv_block_subhead* h, int memb);
const void* get_pointer_to_data_2010(const velk_serv_block_subhead_2010* h, int memb);

// Element type of the block's samples: a single-spectrum type code (6 to 12),
// VELK_BLOCK_EQDATA for equipment words (unsigned 32-bit), VELK_BLOCK_NAME_VALUE
// for name-value entries; -1 for a block without samples or that does not fit.
int get_spect_code_description_2010(const velk_serv_block_subhead_2010* h);

// Sample `i` of member `memb` converted to double; false on success, true
// when the block refuses as above or `i` lies outside the samples that follow
// the member's start within the block.
bool get_spect_value_2009(const velk_serv_block_subhead* h, int memb, int64_t i, double* v);
bool get_spect_value_2010(const velk_serv_block_subhead_2010* h, int memb, int64_t i, double* v);

// Name of member `i` of a block of type `dtype` ("ch0" to "ch7"); null when
// the type is unknown or `i` is outside its fixed member count.
const char* get_chan_name(uint32_t dtype, int i);

// Slow-data records (update, begin- and end-of-run blocks of either record
// size, environment blocks): how many whole records the block holds (0 for
// other types), and record `j`: property name (only when the record's name
// field is NUL-terminated; environment records have none), status, time and
// value. 0 on success, 1 for a block of another type, 2 for `j` out of range.
int get_number_of_upd_channels(const velk_serv_block_subhead* h);
int get_number_of_upd_channels(const velk_serv_block_subhead_2010* h);
int get_update_params(const velk_serv_block_subhead* h, int j, const char** name, int* status, time_stamp* time,
                      float* value);
int get_update_params(const velk_serv_block_subhead_2010* h, int j, const char** name, int* status,
                      time_stamp* time, float* value);

// Plain image (type 13): width, height, bytes per pixel (0 counted as 1),
// the frame's event number and its pixel bytes. Extended image (type 27): a
// copy of the frame head, its event number and its pixel bytes. 0 on success
// (every output set); 1 for another type or a head beyond the block; 2 when
// the head's pixel length is negative or beyond the block (nothing set).
int get_image_params(const velk_serv_block_subhead* h, int* x, int* y, int* bpp, uint64_t* ev_num,
                     const unsigned char** data);
int get_image_params(const velk_serv_block_subhead_2010* h, int* x, int* y, int* bpp, uint64_t* ev_num,
                     const unsigned char** data);
int get_image_ext_params(const velk_serv_block_subhead* h, velk_image_ext_frame_head* fh, uint32_t* ev_num,
                         const unsigned char** data);
int get_image_ext_params(const velk_serv_block_subhead_2010* h, velk_image_ext_frame_head* fh, uint32_t* ev_num,
                         const unsigned char** data);
