/*
 * Writes the facade's file list, property list and current result list as info-level text. The
 * fast, name-value, slow and image prints share one path: for_each_entry picks the list, passes
 * over entries it cannot read and calls a generic lambda with the channel header in its own
 * layout, and the lambda filters on the block type. The header print stands apart: it looks at the
 * first entry and takes its layout from the reader flags. Nothing is kept between calls, and the
 * lists are read but not changed.
 */
#include "result_print.h"

#include "entry_view.h"
#include "message_stream.h"
#include "platform_overloads.h"

namespace velk_facade {

namespace {

// Streaming a null char pointer is undefined, so an absent text prints as nothing.
const char* text(const char* s) { return s != nullptr ? s : ""; }

// Calls f(i, view, event time, channel header) for each printable entry;
// the header is of the entry's layout.
template <class F>
void for_each_entry(const result_list* res, const result_list_2024* res2024, F&& f) {
    // Generic because the two lists hold different entry types; view_of then gives both the same
    // kind of view.
    auto walk = [&](const auto& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            const auto* e = list[i];
            if (e == nullptr) continue;
            const entry_view v = view_of(e);
            if (v.evhd == nullptr || v.chhd == nullptr) continue;
            // The value g serves for its type alone, which selects the header layout. The callback
            // is compiled once per layout, so it takes the header as const auto* and may use just
            // what every layout offers.
            v.visit([&](auto g) { f(int(i), v, e->event_id.time, v.chan_header<decltype(g)>()); });
        }
    };
    if (res != nullptr && !res->empty())
        walk(*res);
    else if (res2024 != nullptr)
        walk(*res2024);
}

template <class CH>
int type_of(const CH* ch) {
    // The upper half can hold a device block's type after device extraction, so comparisons use
    // the low 16 bits: 0x00030012 gives 0x12, that is 18. The result is therefore 0 to 65535,
    // never negative.
    return int(ch->dtype & 0xffff);
}

template <class CH>
std::string name_of(const CH* ch) {
    // A name that fills the whole field has no NUL, so the length is bounded by the field size.
    return std::string(ch->chname, strnlen(ch->chname, sizeof ch->chname));
}

// "  i <kind>: name dtype t error e"
template <class CH>
void print_lead(int i, const char* kind, const CH* ch) {
    // The line is left open here; the caller adds its own fields and the line end.
    velk_msg::cout(velk_msg::info) << "  " << i << " " << kind << ": " << name_of(ch) << " dtype " << type_of(ch)
                                   << " error " << ch->error;
}

// Shared by the fast and name-value prints; the latter passes with_arr false, so its null arr is
// not shown.
template <class CH>
void print_sampling(int i, const char* kind, const CH* ch, const void* arr, bool with_arr) {
    // The result of spect_params is not looked at, so these defaults are what gets printed for a
    // value it leaves unset.
    float start = 0, inc = 1;
    int ndata = 0;
    spect_params(ch, &start, &inc, nullptr, &ndata, 0, nullptr, nullptr, nullptr);
    print_lead(i, kind, ch);
    velk_msg::cout(velk_msg::info) << " length " << ch->ldata << " start " << start << " inc " << inc << " ndata "
                                   << ndata;
    if (with_arr) velk_msg::cout(velk_msg::info) << " arr " << arr;
    velk_msg::cout(velk_msg::info) << std::endl;
}

// The first range has no lower bound: every type up to VELK_EOR_BLOCK counts as slow. Types
// between the two ranges do not.
bool is_slow_type(int t) { return t <= VELK_EOR_BLOCK || (t >= VELK_UPD_BLOCK_2010 && t <= VELK_EOR_BLOCK_2010); }

template <class CH>
void print_plain_image(int i, const CH* ch) {
    int x = 0, y = 0, bpp = 0;
    uint64_t ev_num = 0;
    const unsigned char* data = nullptr;
    get_image_params(ch, &x, &y, &bpp, &ev_num, &data);
    print_lead(i, "image", ch);
    // The cast to void* prints the address; an unsigned char pointer would be streamed as text,
    // reading image bytes up to a zero.
    velk_msg::cout(velk_msg::info) << " length " << ch->ldata << " x " << x << " y " << y << " bpp " << bpp
                                   << " ev_num " << ev_num << " " << static_cast<const void*>(data) << std::endl;
}

template <class CH>
void print_ext_image(int i, const CH* ch) {
    // Zeroed first, so that fields get_image_ext_params does not fill print as 0 and not as stray
    // memory.
    velk_image_ext_frame_head fh{};
    uint32_t ev_num = 0;
    const unsigned char* data = nullptr;
    get_image_ext_params(ch, &fh, &ev_num, &data);
    print_lead(i, "image_ext", ch);
    velk_msg::cout(velk_msg::info) << " ev_num " << ev_num << " len " << fh.length << " "
                                   << static_cast<const void*>(data) << std::endl;
    velk_msg::cout(velk_msg::info) << "  "
                                   << " width " << fh.width << " height " << fh.height << " aoi_width " << fh.aoi_width
                                   << " aoi_height " << fh.aoi_height << " x_start " << fh.x_start << " y_start "
                                   << fh.y_start << " bpp " << fh.bpp << " ebitpp " << fh.ebitpp << std::endl;
    velk_msg::cout(velk_msg::info) << "  "
                                   << " hbin " << fh.hbin << " vbin " << fh.vbin << " source_format "
                                   << fh.source_format << " image_format " << fh.image_format << " frame " << fh.frame
                                   << " event " << fh.event << " scale_x " << fh.scale_x << " scale_y " << fh.scale_y
                                   << " image_rotation " << fh.image_rotation << std::endl;
    velk_msg::cout(velk_msg::info) << "  "
                                   << " fspare2 " << fh.fspare2 << " fspare3 " << fh.fspare3 << " fspare4 "
                                   << fh.fspare4 << " image_flags " << fh.image_flags << " ispare2 " << fh.ispare2
                                   << " ispare3 " << fh.ispare3 << " ispare4 " << fh.ispare4 << std::endl;
}

// EH must be the event header layout that belongs to List: the cast below cannot check it, and
// print_header pairs the two.
template <class List, class EH>
void print_first_event(const char* title, const List* list) {
    // Printed before the checks, so an absent or empty list still gives the title with 0. The
    // number is the count of result entries.
    velk_msg::cout(velk_msg::info) << title << (list != nullptr ? list->size() : 0) << std::endl;
    if (list == nullptr || list->empty() || list->front() == nullptr) return;
    const auto* e = list->front();
    // evhd holds an address as an integer, hence the step through uintptr_t to a pointer.
    const auto* h = reinterpret_cast<const EH*>(uintptr_t(e->sbchdata[0].evhd));
    if (h == nullptr) return;
    velk_msg::cout(velk_msg::info) << " event " << h->event_number << " time " << e->event_id.time.timeup << " - "
                                   << e->event_id.time.timelow << " type " << h->event_type << " status " << h->status
                                   << " Nsvrb " << h->num_svr_block << " len " << h->event_length << std::endl;
}

}  // namespace

void print_files(int nfile, const std::vector<std::string>* files) {
    // The caller's count and the vector's own size stand side by side, so a difference between
    // them shows.
    velk_msg::cout(velk_msg::info) << "velk_daq_data: Nfile= " << nfile << " = "
                                   << (files != nullptr ? files->size() : 0) << " Files "
                                   << static_cast<const void*>(files) << std::endl;
    if (files == nullptr) return;
    for (size_t i = 0; i < files->size(); ++i) velk_msg::cout(velk_msg::info) << i << ": " << (*files)[i] << std::endl;
}

void print_props(int nprop, const std::vector<velk_sprop*>* lprop) {
    velk_msg::cout(velk_msg::info) << "velk_daq_data: Nprop= " << nprop << " = "
                                   << (lprop != nullptr ? lprop->size() : 0) << " Lprop "
                                   << static_cast<const void*>(lprop) << std::endl;
    if (lprop == nullptr) return;
    for (size_t i = 0; i < lprop->size(); ++i) {
        const velk_sprop* p = (*lprop)[i];
        // The index is the position in the list, so an absent record leaves a gap in the printed
        // numbers: 0, 2 when record 1 is null.
        if (p == nullptr) continue;
        velk_msg::cout(velk_msg::info) << i << ": " << text(p->name) << " len " << p->len << " " << text(p->prname)
                                       << " prlen " << p->prlen << " nmemb " << p->nmemb << " dtype " << p->dtype
                                       << std::endl;
    }
}

// The reader flags choose the list here, not which list holds entries as in the other prints. With
// neither flag set nothing is printed, not even the title.
void print_header(const result_list* res, const result_list_2024* res2024, bool legacy_reader, bool reader_2024) {
    if (legacy_reader)
        print_first_event<result_list, velk_eventheader>("velk_daq_data::PrintHeader: nprop= ", res);
    else if (reader_2024)
        print_first_event<result_list_2024, velk_eventheader_2024>("velk_daq_data::PrintHeader2024: nprop= ", res2024);
}

void print_fast(const result_list* res, const result_list_2024* res2024) {
    for_each_entry(res, res2024, [](int i, const entry_view&, const time_stamp&, const auto* ch) {
        const int t = type_of(ch);
        // Keeps the block types from VELK_BLOCK_SPECT_FLOAT to VELK_BLOCK_DEV_INT32_8, both
        // included, except plain images, which print_image shows.
        if (t < VELK_BLOCK_SPECT_FLOAT || t > VELK_BLOCK_DEV_INT32_8 || t == VELK_BLOCK_IMAGE) return;
        print_sampling(i, "fast", ch, pointer_to_data(ch, i), true);  // member number: the entry's position
    });
}

void print_name_value(const result_list* res, const result_list_2024* res2024) {
    for_each_entry(res, res2024, [](int i, const entry_view&, const time_stamp&, const auto* ch) {
        // No data address is asked for here, unlike in print_fast.
        if (type_of(ch) == VELK_BLOCK_NAME_VALUE) print_sampling(i, "NameValue", ch, nullptr, false);
    });
}

void print_slow(const result_list* res, const result_list_2024* res2024) {
    for_each_entry(res, res2024, [](int i, const entry_view&, const time_stamp& when, const auto* ch) {
        const int t = type_of(ch);
        if (!is_slow_type(t)) return;
        // One slow block can carry several channels, each printed on its own line; a count of 0 or
        // less prints nothing.
        const int n = get_number_of_upd_channels(ch);
        for (int j = 0; j < n; ++j) {
            int status = 0;
            float value = 0;
            const char* name = nullptr;
            time_stamp at{};
            get_update_params(ch, j, &name, &status, &at, &value);
            // i is the entry's position and not the channel's: entry 4 with three channels gives
            // three lines that start with 4. They also share the event's time stamp.
            velk_msg::cout(velk_msg::info)
                << "  " << i << " slow: " << text(name) << " dtype " << t << " stat " << status << " time "
                << when.timeup << " - " << when.timelow << " value " << value << std::endl;
        }
    });
}

void print_image(const result_list* res, const result_list_2024* res2024) {
    for_each_entry(res, res2024, [](int i, const entry_view&, const time_stamp&, const auto* ch) {
        // The type is compared without its device half, so an image extracted from a device block
        // is shown too.
        if (type_of(ch) == VELK_BLOCK_IMAGE) print_plain_image(i, ch);
        if (type_of(ch) == VELK_BLOCK_IMAGE_EXT) print_ext_image(i, ch);
    });
}

}  // namespace velk_facade
