// Members, and the event, server-block and channel headers of the list.
#include <cstring>

#include "getdata_access.h"

// Looks the name up among the members of the current channel's type, by exact comparison. The
// first match wins, and its index can be given to GetMembName while the type stays the same. A
// null or unknown name gives -1.
int velk_daq_getdata::GetMembNumb(const char* name) {
    const uint32_t t = uint32_t(velk_getdata_access::type_code(*this));
    const int n = get_channel_number(t, nullptr);
    for (int i = 0; name != nullptr && i < n; ++i) {
        const char* m = get_chan_name(t, i);
        if (m != nullptr && std::strcmp(m, name) == 0) return i;
    }
    return -1;
}

const char* velk_daq_getdata::GetMembName(int imb) {
    const uint32_t t = uint32_t(velk_getdata_access::type_code(*this));
    if (imb < 0 || imb >= get_channel_number(t, nullptr)) return nullptr;
    return get_chan_name(t, imb);
}

namespace {

using fields = velk_getdata_access::event_fields;

// Brings the event headers of all generations to one set of fields, so that the search below needs
// no layout of its own.
template <class EH>
fields fields_of(const EH* h) {
    fields f;
    f.num = h->event_number;
    f.type = h->event_type;
    f.len = uint32_t(h->event_length);  // the 2024 length cut to 32 bits
    f.tup = h->event_time.timeup;
    f.tlow = h->event_time.timelow;
    f.status = h->status;
    f.nsvrb = h->num_svr_block;
    return f;
}

// Call it only after SetHead has returned 0, as the header is read without a null check.
fields current_event(const velk_daq_getdata& c) {
    return c.is_data_2024() ? fields_of(c.GetEventHead_2024()) : fields_of(c.GetEventHead());
}

}  // namespace

// The first fast event newer than every slow event before it; else the
// newest slow event. The cursor is put back on its channel.
int velk_getdata_access::event_info(velk_daq_getdata& c, bool for_2024, event_fields* out) {
    const char* who = for_2024 ? "velk_daq_getdata::GetEventInfo2024: " : "velk_daq_getdata::GetEventInfo: ";
    const void* head = for_2024 ? static_cast<const void*>(c.EventHeader_2024) : c.EventHeader;
    // The list must be of the generation asked for: GetEventInfo on a 2024 list ends here with -1,
    // and so does GetEventInfo_2024 on an older one.
    if (c.data_2024 != for_2024 || c.Status != 1 || head == nullptr) {
        velk_msg::cout(velk_msg::error) << who << "wrong Status= " << c.Status << " EventHeader " << head << std::endl;
        return -1;
    }
    // SetHead works on the channel at Ichan, so the search has to move the cursor itself.
    const int keep = c.Ichan;
    bool found = false;
    uint64_t id = 0;
    for (int i = 0; i < c.Nchan; ++i) {
        c.Ichan = i;
        const int r = c.SetHead();
        if (r != 0) {
            velk_msg::cout(velk_msg::error) << who << "failed to SetHead() for  " << c.Ichan << std::endl;
            return r;
        }
        const fields f = current_event(c);
        // `id` is the highest slow event number so far. With slow 5, fast 5 and fast 6 in the
        // list, the slow event is noted, fast 5 is passed over as not newer, and fast 6 is taken
        // and ends the loop. An event numbered 0 counts only while id is 0 and its timeup is set.
        if (!(f.num > id || (id == 0 && f.num == 0 && f.tup != 0))) continue;
        *out = f;
        found = true;
        if (!is_slow_event(f.type)) break;
        id = f.num;
    }
    c.Ichan = keep;
    // Sets the header pointers back to the restored channel; without it they would still describe
    // the last one searched.
    c.SetHead();
    return found ? 0 : -1;
}

namespace {

// A nonzero `r` is handed on before any output is touched, so the caller's variables keep their
// values on failure. Outputs passed as null are skipped. N is the caller's number type:
// GetEventInfo cuts the number to 32 bits, GetEventInfo_2024 keeps all 64.
template <class N>
int give_event(int r, const fields& f, N* num, int* evtype, uint32_t* len, uint32_t* tup, uint32_t* tlow,
               uint32_t* status, uint32_t* nsvrb) {
    if (r != 0) return r;
    if (num != nullptr) *num = N(f.num);
    if (evtype != nullptr) *evtype = f.type;
    if (len != nullptr) *len = f.len;
    if (tup != nullptr) *tup = f.tup;
    if (tlow != nullptr) *tlow = f.tlow;
    if (status != nullptr) *status = f.status;
    if (nsvrb != nullptr) *nsvrb = f.nsvrb;
    return 0;
}

// M is int for legacy and 2010 blocks and uint64_t for 2024 ones, so only the 2024 call can give a
// pulse number wider than an int.
template <class SB, class M>
int give_server_block(const SB* h, uint32_t* tup, uint32_t* tlow, int* ltot, M* mpulse, uint32_t* tmask,
                      uint32_t* status, uint32_t* nchan) {
    if (tup != nullptr) *tup = h->time.timeup;
    if (tlow != nullptr) *tlow = h->time.timelow;
    if (ltot != nullptr) *ltot = int(h->ltotal);  // the 2024 total cut to 32 bits
    if (mpulse != nullptr) *mpulse = M(h->mpulse);
    if (tmask != nullptr) *tmask = h->tmask;
    if (status != nullptr) *status = h->status;
    if (nchan != nullptr) *nchan = h->nchan;
    return 0;
}

}  // namespace

int velk_daq_getdata::GetEventInfo(uint32_t* num, int* evtype, uint32_t* len, uint32_t* tup, uint32_t* tlow,
                                   uint32_t* status, uint32_t* nsvrb) {
    fields f;
    const int r = velk_getdata_access::event_info(*this, false, &f);
    return give_event(r, f, num, evtype, len, tup, tlow, status, nsvrb);
}

int velk_daq_getdata::GetEventInfo_2024(uint64_t* num, int* evtype, uint32_t* len, uint32_t* tup, uint32_t* tlow,
                                        uint32_t* status, uint32_t* nsvrb) {
    fields f;
    const int r = velk_getdata_access::event_info(*this, true, &f);
    return give_event(r, f, num, evtype, len, tup, tlow, status, nsvrb);
}

int velk_daq_getdata::GetServBlockInfo(uint32_t* tup, uint32_t* tlow, int* ltot, int* mpulse, uint32_t* tmask,
                                       uint32_t* status, uint32_t* nchan) {
    // The same flag picks the header that is checked here and the one read below, and the two
    // choices must stay in step. The cast gives both arms one pointer type.
    const void* head = data_2010 ? static_cast<const void*>(SrvbHeader_2010) : SrvbHeader;
    if (Status != 1 || head == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetServBlockInfo: wrong Status= " << Status
                                        << " SrvbHeader " << head << std::endl;
        return -1;
    }
    if (data_2010) return give_server_block(SrvbHeader_2010, tup, tlow, ltot, mpulse, tmask, status, nchan);
    return give_server_block(SrvbHeader, tup, tlow, ltot, mpulse, tmask, status, nchan);
}

// Reads the block of the channel the cursor stands on, without searching the list as the event
// calls do.
int velk_daq_getdata::GetServBlockInfo_2024(uint32_t* tup, uint32_t* tlow, int* ltot, uint64_t* mpulse,
                                            uint32_t* tmask, uint32_t* status, uint32_t* nchan) {
    if (Status != 1 || SrvbHeader_2024 == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetServBlockInfo2024: wrong Status= " << Status
                                        << " SrvbHeader " << static_cast<const void*>(SrvbHeader_2024) << std::endl;
        return -1;
    }
    return give_server_block(SrvbHeader_2024, tup, tlow, ltot, mpulse, tmask, status, nchan);
}

int velk_daq_getdata::GetChanInfo(const char** name, uint32_t* dtype, uint32_t* error, uint32_t* ldata) {
    // 2024 channels carry the 2010 channel header, so both flags lead to the same pointer.
    const bool wide = data_2010 || data_2024;
    const void* head = wide ? static_cast<const void*>(ChanHeader_2010) : ChanHeader;
    if (Status != 1 || head == nullptr) {
        velk_msg::cout(velk_msg::error) << "velk_daq_getdata::GetChanInfo: wrong Status= " << Status << " ChanHeader "
                                        << head << std::endl;
        return -1;
    }
    return velk_getdata_access::with_header(*this, -1, [&](auto* h) {
        // The caller gets the cursor's own pointer, not a copy, and must not free it.
        if (name != nullptr) *name = chan_name_;
        if (dtype != nullptr) *dtype = h->dtype;
        if (error != nullptr) *error = h->error;
        // Given as the header holds it, with the header's own bytes included; data_length takes
        // them off.
        if (ldata != nullptr) *ldata = h->ldata;
        return 0;
    });
}
