// What the cursor's source files share: the entry at an index of the
// adopted list, the set-up of a channel per generation, and a call on the
// current channel header whatever its layout.
#pragma once

#include <cstdio>

#include "entry_view.h"
#include "message_stream.h"
#include "platform_overloads.h"
#include "velk_daq_getdata.h"

struct velk_getdata_access {
    using view = velk_facade::entry_view;

    // The entry at index i of the adopted list (std::out_of_range outside
    // it); false for an absent entry or no list.
    static bool entry_at(const velk_daq_getdata& c, int i, view* v) {
        if (c.data_2024) {
            if (c.Res2024 == nullptr || c.Res2024->at(size_t(i)) == nullptr) return false;
            *v = velk_facade::view_of(c.Res2024->at(size_t(i)));
        } else {
            if (c.Res == nullptr || c.Res->at(size_t(i)) == nullptr) return false;
            *v = velk_facade::view_of(c.Res->at(size_t(i)));
        }
        return true;
    }
    static int entry_count(const velk_daq_getdata& c) {
        if (c.data_2024) return c.Res2024 == nullptr ? 0 : int(c.Res2024->size());
        return c.Res == nullptr ? 0 : int(c.Res->size());
    }
    static bool has_list(const velk_daq_getdata& c) { return c.data_2024 ? c.Res2024 != nullptr : c.Res != nullptr; }

    // Calls f with the current channel header (2010 layout for 2010 and 2024
    // channels, else legacy); `none` when there is none.
    template <class R, class F>
    static R with_header(const velk_daq_getdata& c, R none, F&& f) {
        if (c.ChanHeader_2010 != nullptr) return f(c.ChanHeader_2010);
        if (c.ChanHeader != nullptr) return f(c.ChanHeader);
        return none;
    }

    // Bytes of data at Data, by the current channel header's ldata.
    static uint32_t data_length(const velk_daq_getdata& c) {
        return with_header(c, uint32_t(0), [](auto* h) {
            return h->ldata > sizeof *h ? uint32_t(h->ldata - sizeof *h) : uint32_t(0);
        });
    }
    // Bytes from Data to the end of the current channel block: Data need not
    // be the first byte behind the header (a spectrum's first sample is).
    static uint32_t bytes_from_data(const velk_daq_getdata& c) {
        return with_header(c, uint32_t(0), [&](auto* h) {
            const auto* end = reinterpret_cast<const unsigned char*>(h) + h->ldata;
            return c.Data != nullptr && c.Data <= end ? uint32_t(end - c.Data) : uint32_t(0);
        });
    }
    // Type code of the current channel header.
    static int type_code(const velk_daq_getdata& c) { return c.DataType & 0xffff; }

    // The fields of an event header of either layout.
    struct event_fields {
        uint64_t num = 0;
        int type = 0;
        uint32_t len = 0, tup = 0, tlow = 0, status = 0, nsvrb = 0;
    };
    static bool value_checks(const velk_daq_getdata& c, const char* who, bool type_ok);
    static int event_info(velk_daq_getdata& c, bool for_2024, event_fields* out);

    template <class List>
    static int set_res(velk_daq_getdata& c, List* res, List*& slot, bool for_2024, const char* wrong);
    template <class G>
    static int set_head(velk_daq_getdata& c, const view& v);
    template <class G>
    static void adopt_headers(velk_daq_getdata& c, const typename G::event_header* eh,
                              const typename G::serv_block_head* sb, const typename G::chan_header* ch);
    template <class G>
    static void set_kind(velk_daq_getdata& c, const view& v, const typename G::chan_header* ch);
};
