// The cursor's prints: the current event and a full description of one
// channel.
#include <cstdio>

#include "getdata_access.h"

using A = velk_getdata_access;

namespace {

// Streaming a null char pointer is undefined, so names that may be missing pass through here and
// print as nothing.
const char* text(const char* s) { return s != nullptr ? s : ""; }

// A template because the 2024 event header is a type of its own; PrintEvent picks the pointer, and
// both header types need the same field names.
template <class EH>
void print_event(const EH* h) {
    // This half is flushed before the status goes out through the printf-style call, which keeps
    // the two halves in order.
    velk_msg::cout(velk_msg::info) << "event " << h->event_number << " evtype " << h->event_type << " len "
                                   << h->event_length << " time " << h->event_time.timeup << "-"
                                   << h->event_time.timelow << " Nsvrb " << h->num_svr_block << std::flush;
    velk_msg::out(velk_msg::info, "status(hex) %x \n", h->status);
    velk_msg::flush_out();
}

// Lines 1 to 3 of a channel's description (the third without its end).
template <class SB, class CH>
void print_heads(const velk_daq_getdata& c, int ich, int prtype, const SB* sb, const CH* ch) {
    // The type code is the low 16 bits of dtype, so a dtype of 0x10005 is shown as 5.
    velk_msg::cout(velk_msg::info) << " channel " << ich << " " << text(c.GetPropName()) << " dtype "
                                   << (ch->dtype & 0xffff) << " error " << ch->error << " proptype " << prtype
                                   << " mpls " << sb->mpulse << std::endl;
    velk_msg::cout(velk_msg::info) << "          " << std::flush;
    velk_msg::out(velk_msg::info, " tmask(hex) %x status(hex) %x\n", sb->tmask, sb->status);
    velk_msg::flush_out();
    // The line is left open on purpose: the print chosen by kind in PrintProp continues or ends
    // it.
    velk_msg::cout(velk_msg::info) << "          "
                                   << " time " << sb->time.timeup << "-" << sb->time.timelow << " Ldata " << ch->ldata
                                   << " Nmemb= " << c.GetNmemb();
}

// The value shown for member i of a value channel: the first record of a
// slow block, entry i of a name-value list, else 0.
float member_value(const velk_daq_getdata& c, int i) {
    // with_header hands the lambda the channel header in its own generation's type, and returns
    // the 0.0f when there is none to hand over.
    return A::with_header(c, 0.0f, [&](auto* h) {
        float v = 0;
        double d = 0;
        // Zero means success here. The slow record is tried first and does not depend on i, so
        // each member of a slow block shows the same first record.
        if (get_update_params(h, 0, nullptr, nullptr, nullptr, &v) == 0) return v;
        // spect_value returns true on failure, the reverse of a success flag, hence 0 on the true
        // branch.
        return velk_facade::spect_value(h, 0, i, &d) ? 0.0f : float(d);
    });
}

// Up to the first five samples of member i.
void print_first_samples(const velk_daq_getdata& c, int i) {
    // The 0 that is passed in and returned carries no meaning; it only gives the lambda the return
    // type with_header needs.
    A::with_header(c, 0, [&](auto* h) {
        int n = 0;
        if (velk_facade::spect_params(h, nullptr, nullptr, nullptr, &n, i, nullptr, nullptr, nullptr)) return 0;
        double v = 0;
        // The bounds are tested before the read, and v is printed only after a read that
        // succeeded. With n = 3 the samples 0 to 2 appear, with n = 1000 the samples 0 to 4; an
        // unreadable sample ends the row early.
        for (int k = 0; k < 5 && k < n && !velk_facade::spect_value(h, i, k, &v); ++k)
            velk_msg::cout(velk_msg::info) << " " << float(v);
        return 0;
    });
}

void print_texts(velk_daq_getdata& c) {
    velk_msg::cout(velk_msg::info) << std::endl;
    for (int i = 0; i < c.GetNmemb(); ++i) {
        int len = 0;
        const char* s = c.GetString(i, &len);
        velk_msg::cout(velk_msg::info) << "          " << i << " " << text(c.GetMembName(i)) << " string: " << text(s)
                                       << " len= " << len << std::endl;
    }
}

void print_values(velk_daq_getdata& c) {
    if (c.GetNmemb() < 1) return;
    for (int i = 0; i < c.GetNmemb(); ++i)
        velk_msg::cout(velk_msg::info) << " : " << i << " " << text(c.GetMembName(i))
                                       << " value= " << member_value(c, i);
    velk_msg::cout(velk_msg::info) << std::endl;
}

void print_spectrum(velk_daq_getdata& c) {
    float start = 0, inc = 0, mean = 0;
    int ndata = 0, groups = 0, groups_inc = 0;
    // The parameters are those of member 0. GetSpectPar presets groups to 1 and groups_inc to 0,
    // so a type that sets neither shows "groups 1" and no groups_inc.
    if (c.GetSpectPar(&start, &inc, &mean, &ndata, 0, &groups, &groups_inc, nullptr) == 0) {
        velk_msg::cout(velk_msg::info) << " start " << start << " inc " << inc << " ndata " << ndata;
        if (groups > 0) velk_msg::cout(velk_msg::info) << " groups " << groups;
        if (groups_inc > 0) velk_msg::cout(velk_msg::info) << " groups_inc " << groups_inc;
        velk_msg::cout(velk_msg::info) << std::endl;
    }
    for (int i = 0; i < c.GetNmemb(); ++i) {
        velk_msg::cout(velk_msg::info) << "           " << i << " " << text(c.GetMembName(i)) << ":";
        print_first_samples(c, i);
        velk_msg::cout(velk_msg::info) << std::endl;
    }
}

void print_image_size(velk_daq_getdata& c) {
    if (c.GetNmemb() != 1) return;
    velk_msg::cout(velk_msg::info) << std::endl;
    int xstart = 0, xinc = 0, nx = 0, ystart = 0, yinc = 0, ny = 0;
    // Called in a statement of its own, since the print below reads the six values it fills.
    const int len = c.GetImageSize(&xstart, &xinc, &nx, &ystart, &yinc, &ny);
    velk_msg::cout(velk_msg::info) << " xstart " << xstart << " xinc " << xinc << " ystart " << ystart << " yinc "
                                   << yinc << " nx " << nx << " ny " << ny << " len " << len << std::endl;
}

}  // namespace

void velk_daq_getdata::PrintEvent() {
    // Status is 1 only after a SetHead that succeeded, and that call also stored the event header,
    // so neither pointer below needs a null check of its own.
    if (Status != 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_getdata::PrintEvent: wrong Status= " << Status << std::endl;
        return;
    }
    if (data_2024)
        print_event(EventHeader_2024);
    else
        print_event(EventHeader);
}

// Printing moves the cursor: ich stays the current channel afterwards, and the channel selected
// before is not restored.
void velk_daq_getdata::PrintProp(int ich) {
    if (Status != 1) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_getdata::PrintProp: wrong Status= " << Status << std::endl;
        return;
    }
    // SetChan would answer a bad index with a bare 0; testing here gives a message with the range.
    // With Nchan = 4 the indices 0 to 3 pass.
    if (ich < 0 || ich >= Nchan) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_getdata::PrintProp: wrong ich= " << ich << " Nchan= " << Nchan
                                        << std::endl;
        return;
    }
    // The result is the channel's PropType when positive, 0 for no such channel and a negative
    // code when its headers could not be read.
    const int prtype = SetChan(ich);
    if (prtype <= 0) {
        velk_msg::cerr(velk_msg::error) << "velk_daq_getdata::PrintProp: can not set channel " << ich
                                        << " ret= " << prtype << std::endl;
        return;
    }
    // SetHead clears the header pointers and then fills those of one generation, so the service
    // block pointer that is set tells the generation. ChanHeader_2010 serves both 2010 and 2024
    // channels and could not tell them apart.
    if (SrvbHeader_2024 != nullptr)
        print_heads(*this, ich, prtype, SrvbHeader_2024, ChanHeader_2010);
    else if (SrvbHeader_2010 != nullptr)
        print_heads(*this, ich, prtype, SrvbHeader_2010, ChanHeader_2010);
    else
        print_heads(*this, ich, prtype, SrvbHeader, ChanHeader);
    switch (prtype) {
    case 1: print_texts(*this); break;
    case 2: print_values(*this); break;
    case 3: print_spectrum(*this); break;
    case 4: print_image_size(*this); break;
    default: break;  // line 3 stays open
    }
}
