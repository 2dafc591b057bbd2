// The cursor's set-up: construction, adopting a list, and SetHead, which
// works out the current channel's generation, kind, data and name.
#include <stdexcept>

#include "getdata_access.h"

using velk_facade::entry_view;
using velk_facade::layout;

velk_daq_getdata::velk_daq_getdata(bool set_data_2024) { Clean(set_data_2024); }

velk_daq_getdata::~velk_daq_getdata() { Clean(false); }

// For a cursor that does not read 2024 lists, data_2010 is only a starting value here. SetHead
// replaces it with the layout of each entry it loads.
void velk_daq_getdata::set_data_2024(bool on) {
    data_2024 = on;
    data_2010 = !on;
}

void velk_daq_getdata::release_images() {
    images_.clear();
    ImageFloat = nullptr;
}

// The arrays of the list before go, the newest stays until Clean: a caller
// may read the last image it converted after the cursor has moved on.
void velk_daq_getdata::keep_newest_image() {
    if (images_.size() <= 1) return;
    std::unique_ptr<float[]> newest = std::move(images_.back());
    images_.clear();
    images_.push_back(std::move(newest));
}

// Status stays 0 until set_head has nearly finished, so after a failed SetHead the getters that
// test Status or Data refuse. Ichan, DataType, PropType, ChanType and Nmemb are not reset here and
// may still describe the channel before.
void velk_daq_getdata::clear_current() {
    Status = 0;
    PropName = nullptr;
    EventHeader = nullptr;
    EventHeader_2024 = nullptr;
    SrvbHeader = nullptr;
    ChanHeader = nullptr;
    SrvbHeader_2010 = nullptr;
    ChanHeader_2010 = nullptr;
    SrvbHeader_2024 = nullptr;
    Data = nullptr;
}

// Only the pointers are dropped and nothing is deleted: the vectors belong to the caller and must
// live as long as the cursor uses them.
void velk_daq_getdata::forget_list() {
    Res = nullptr;
    Res2024 = nullptr;
    Nchan = 0;
    clear_current();
}

void velk_daq_getdata::Clean(bool set_data_2024_) {
    release_images();
    forget_list();
    set_data_2024(set_data_2024_);
    NFast = NSlow = NImage = 0;
    Ichan = Nmemb = DataType = PropType = ChanType = 0;
    // SetHead gives -4 when Nptr is below 1, so 1 is the smallest value with which a channel can
    // be loaded.
    Nptr = 1;
    ImageXstart = ImageXinc = ImageYstart = ImageYinc = 0;
    ImageNx = ImageNy = 0;
}

namespace {

// The channel kind of an event type: 1 fast, 2 slow, 0 unknown structure.
int chan_type_of(int event_type) {
    // The ML structure counts as local, so its channels are fast ones.
    switch (get_event_struct_type(event_type)) {
    case VELK_EV_STRUCT_GLOBAL: return 2;
    case VELK_EV_STRUCT_LOCAL:
    case VELK_EV_STRUCT_ML: return 1;
    default: return 0;
    }
}

bool is_image(int t) { return t == VELK_BLOCK_IMAGE || t == VELK_BLOCK_IMAGE_EXT; }

// Members of a channel. A generic spectrum counts the groups its head names
// only when they are all in the block, and no more groups than the block has
// bytes: a damaged head could name 2^31, of no samples each.
template <class CH>
int member_count(const CH* ch) {
    const int n = velk_facade::channel_number(ch->dtype & 0xffff, ch);
    // The check below is for generic spectra that have bytes behind the header. Leaving here when
    // ldata is no larger than the header also keeps the subtraction further down from wrapping.
    if ((ch->dtype & 0xffff) != VELK_BLOCK_GENERIC_SPECT || ch->ldata <= sizeof *ch) return n;
    // spect_params returns true on failure. With null outputs it is called for that answer alone.
    const bool whole = !velk_facade::spect_params(ch, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    // With 100 bytes behind the header, 8 groups are accepted and 200 give 0 members. A negative n
    // is ruled out first, because the cast to uint64_t would turn it into a huge number.
    return whole && n >= 0 && uint64_t(n) <= ch->ldata - sizeof *ch ? n : 0;
}

// Adds the entries of a list to the counts of fast, slow and image channels.
template <class List>
void count_kinds(const List& list, int* nfast, int* nslow, int* nimage) {
    for (const auto* e : list) {
        if (e == nullptr) continue;
        const entry_view v = velk_facade::view_of(e);
        if (v.evhd == nullptr || v.chhd == nullptr) continue;
        const int et = velk_facade::event_type_of(v);
        switch (get_event_struct_type(et)) {
        case VELK_EV_STRUCT_GLOBAL: ++*nslow; break;
        case VELK_EV_STRUCT_LOCAL:
        case VELK_EV_STRUCT_ML: ++*(is_image(int(velk_facade::dtype_of(v) & 0xffff)) ? nimage : nfast); break;
        default: velk_msg::cout(velk_msg::warning) << "Unknown event structure !!!! " << et << std::endl;
        }
    }
}

}  // namespace

// PropType and Data of the current channel from its type code.
template <class G>
void velk_getdata_access::set_kind(velk_daq_getdata& c, const view& v, const typename G::chan_header* ch) {
    const int t = int(ch->dtype & 0xffff);
    // The 2010 range of slow codes applies only to newer generations. A legacy channel with such a
    // code is left to the other tests.
    const bool slow_2010 = !G::is_legacy && t >= VELK_UPD_BLOCK_2010 && t <= VELK_EOR_BLOCK_2010;
    if (t == VELK_BLOCK_EQDATA) {
        c.PropType = 5;
        // a legacy equipment block's data start at its first word
        c.Data = G::is_legacy ? static_cast<const unsigned char*>(velk_facade::pointer_to_data(ch, 0)) : nullptr;
        if (c.Data == nullptr) c.Data = v.data;
    } else if (t <= VELK_EOR_BLOCK || t == VELK_BLOCK_NAME_VALUE || slow_2010) {
        c.PropType = 2;
        c.Data = v.data;
    } else if (is_image(t)) {
        c.PropType = 4;
        c.Data = v.data;
    } else {
        c.PropType = 3;
        c.Data = static_cast<const unsigned char*>(velk_facade::pointer_to_data(ch, 0));
        if (c.Data == nullptr) c.Data = v.data;
    }
    // This comes last because it overrides whatever the branches chose. A block with ldata equal
    // to the header size gets a null Data, which GetSpect, GetSpectPar and others test before they
    // read.
    if (ch->ldata <= sizeof *ch) c.Data = nullptr;  // the channel carries no data
}

// Only the header pointers of the channel's generation are set.
template <class G>
void velk_getdata_access::adopt_headers(velk_daq_getdata& c, const typename G::event_header* eh,
                                        const typename G::serv_block_head* sb, const typename G::chan_header* ch) {
    // The pointer types differ between generations, so if constexpr compiles only the branch that
    // fits G. A 2024 channel shares ChanHeader_2010 with the 2010 ones, which is why other code
    // picks that pointer when either data_2010 or data_2024 is set. clear_current has already
    // nulled the pointers left out here.
    if constexpr (G::is_2024) {
        c.EventHeader_2024 = eh;
        c.SrvbHeader_2024 = sb;
        c.ChanHeader_2010 = ch;
    } else if constexpr (G::is_2010) {
        c.EventHeader = eh;
        c.SrvbHeader_2010 = sb;
        c.ChanHeader_2010 = ch;
    } else {
        c.EventHeader = eh;
        c.SrvbHeader = sb;
        c.ChanHeader = ch;
    }
}

template <class G>
int velk_getdata_access::set_head(velk_daq_getdata& c, const view& v) {
    const auto* eh = v.event_header<G>();
    const auto* sb = v.serv_block<G>();
    if (sb == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::SetHead" << (G::is_legacy ? "" : G::suffix)
                                        << ": srvb pointer = NULL" << std::endl;
        return -3;
    }
    const auto* ch = v.chan_header<G>();
    if (ch == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::SetHead: channel header pointer = NULL" << std::endl;
        return -4;
    }
    c.DataType = int(ch->dtype);
    const int kind = chan_type_of(eh->event_type);
    if (kind == 0)
        velk_msg::cout(velk_msg::warning) << "SetHead() unknown event structure" << std::endl;
    else
        c.ChanType = kind;
    set_kind<G>(c, v, ch);
    entry_view named = v;
    named.data = c.Data;
    if (c.ChanType == 2)
        velk_facade::property_name(named, c.prop_name_, sizeof c.prop_name_);
    else
        velk_facade::channel_name(v, c.prop_name_, sizeof c.prop_name_);
    velk_facade::channel_name(v, c.chan_name_, sizeof c.chan_name_);
    c.PropName = c.prop_name_;
    c.Nmemb = member_count(ch);
    c.Status = 1;
    adopt_headers<G>(c, eh, sb, ch);
    return 0;
}

int velk_daq_getdata::SetHead() {
    using A = velk_getdata_access;
    clear_current();
    entry_view v;
    if (!A::entry_at(*this, Ichan, &v)) {
        velk_msg::cout(velk_msg::error) << (data_2024 ? "velk_daq_getdata::SetHead(2024): ent = NULL"
                                                      : "velk_daq_getdata::SetHead: ent = NULL")
                                        << std::endl;
        return -1;
    }
    if (Nptr < 1) return -4;
    if (v.evhd == nullptr) {
        velk_msg::cout(velk_msg::error) << (data_2024 ? "velk_daq_getdata::SetHead: event header(2024) pointer = NULL"
                                                      : "velk_daq_getdata::SetHead: event header pointer = NULL")
                                        << std::endl;
        return -2;
    }
    if (!data_2024) data_2010 = v.lay == layout::g2010;
    const int r = v.visit([&](auto g) { return A::set_head<decltype(g)>(*this, v); });
    if (r != 0) clear_current();
    return r;
}

template <class List>
int velk_getdata_access::set_res(velk_daq_getdata& c, List* res, List*& slot, bool for_2024, const char* wrong) {
    c.keep_newest_image();
    c.forget_list();
    c.NFast = c.NSlow = c.NImage = 0;  // each list is counted from zero
    if (c.data_2024 != for_2024) {
        velk_msg::cout(velk_msg::error) << wrong << std::endl;
        return -1;
    }
    if (res == nullptr) return -12;
    if (res->empty()) return -11;
    slot = res;
    c.Nchan = int(res->size());
    c.Ichan = 0;
    const int r = c.SetHead();
    if (r < 0) return r;
    count_kinds(*res, &c.NFast, &c.NSlow, &c.NImage);
    return c.Nchan;
}

int velk_daq_getdata::SetRes(std::vector<velk_channel_entry_long*>* res) {
    return velk_getdata_access::set_res(*this, res, Res, false,
                                        "velk_daq_getdata::SetRes: this cursor reads 2024 lists (SetRes_2024)");
}

int velk_daq_getdata::SetRes_2024(std::vector<velk_channel_entry_long_2024*>* res) {
    return velk_getdata_access::set_res(*this, res, Res2024, true,
                                        "velk_daq_getdata::SetRes_2024: this cursor reads legacy and 2010 lists (SetRes)");
}
