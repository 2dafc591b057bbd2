/*
 * Writes what is known of an export as HDF5 attributes: the channel's facts on its group, the
 * request and the reader's facts on the file's root. Small helpers turn type codes, compression
 * and times into text first, and many values are stored both as text and as numbers.
 */
#include "export_attributes.h"

#include <ctime>

#include "event_util.h"
#include "h5_types.h"
#include "velk_version.h"

namespace velk_export_detail {

using namespace velk_h5;

const char* const time_units = "microseconds since 1970-01-01T00:00:00Z";

namespace {

std::string type_name(uint32_t code) {
    const velk_data_type_info* t = velk_data_type(code);
    // Only the low 16 bits count, and a table entry is taken only if its own code equals them;
    // otherwise the number stays readable, as in UNKNOWN_77.
    return t != nullptr && t->code == int(code & 0xffffu) ? t->name : "UNKNOWN_" + std::to_string(code & 0xffffu);
}

std::string compression_of(const velk_export_request& q) {
    // Level 0 still counts as deflate and gives "deflate:0"; only a negative level means none.
    return q.deflate_level < 0 ? "none" : "deflate:" + std::to_string(q.deflate_level);
}

}  // namespace

// Splits whole seconds from the microseconds: 1500000 gives 1970-01-01T00:00:01.500000Z.
std::string iso_utc(int64_t us) {
    const time_t s = time_t(us / 1000000);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char text[48];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec, int(us % 1000000));
    return text;
}

void write_channel_attributes(hid_t group, const channel_facts& f, bool variable) {
    set_text_attr(group, "channel", f.request.text);
    set_text_attr(group, "name", f.name);
    set_int_attr(group, "subchannel", f.subchannel);
    set_text_attr(group, "nickname", f.request.nickname);
    set_text_attr(group, "layout", variable ? "variable" : "fixed");
    // A channel that delivered no row gets no type or member count, rather than the defaults. The
    // type word holds two codes: 0x00030009 gives data type 9 under device type 3.
    if (f.seen) {
        set_text_attr(group, "data_type", type_name(f.dtype & 0xffffu));
        set_int_attr(group, "data_type_code", int64_t(f.dtype & 0xffffu));
        // A member cut out of a device block keeps the device's type above its own.
        if ((f.dtype >> 16) != 0) set_text_attr(group, "device_type", type_name(f.dtype >> 16));
        set_int_attr(group, "members", f.members);
    }
    // Without a sampling axis the default start 0 and increment 1 are left out, so they cannot
    // pass for real values.
    if (f.sampled) {
        set_float_attr(group, "sampling_start", f.sampling_start);
        set_float_attr(group, "sampling_increment", f.sampling_increment);
    }
    set_text_attr(group, "units", f.units);
    set_text_attr(group, "description", f.description);
    set_texts_attr(group, "source_files", f.source_files);
}

void write_root_attributes(hid_t file, const velk_export_request& q, const root_facts& r) {
    set_text_attr(file, "creator", std::string("velkdaq ") + VELKDAQ_VERSION_STRING);
    set_text_attr(file, "generation", r.generation);
    set_text_attr(file, "experiment", q.experiment);
    set_text_attr(file, "stream", q.stream);
    set_text_attr(file, "list_file", q.list_file);
    // An unset time becomes an empty text, not 1970; start_us and stop_us below still keep the 0.
    set_text_attr(file, "start", q.start_us > 0 ? iso_utc(q.start_us) : "");
    set_text_attr(file, "stop", q.stop_us > 0 ? iso_utc(q.stop_us) : "");
    set_int_attr(file, "start_us", q.start_us);
    set_int_attr(file, "stop_us", q.stop_us);
    set_int_attr(file, "run_first", q.run_first);
    set_int_attr(file, "run_last", q.run_last);
    set_texts_attr(file, "channels", q.channels);
    set_text_attr(file, "synch", q.synch == 1 ? "time" : "evid");
    // The tolerance the reader aligned with, since the request's may be -1.
    set_int_attr(file, "tolerance_us", r.tolerance_us);
    set_text_attr(file, "compression", compression_of(q));
    set_int_attr(file, "shuffle", q.shuffle ? 1 : 0);
    set_texts_attr(file, "files", r.files);
}

}  // namespace velk_export_detail
