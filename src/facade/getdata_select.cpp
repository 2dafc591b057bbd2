// Selection of the current channel: by index, by kind, by name, by the
// reader's request index.
#include <cstring>

#include "getdata_access.h"

namespace {

// Images are fast channels by event type; they are split off by PropType 4, so fast here means
// fast without images.
enum class kind { fast, slow, image };

// How a selection's precondition message names the lists.
enum class lists { both, both_unspaced, legacy_only };

}  // namespace

struct velk_getdata_select {
    // Status 1, a list and channels; otherwise the message on stderr.
    static bool ready(const velk_daq_getdata& c, const char* who, lists style) {
        // A SetHead that fails leaves Status at 0. After a selection has run into such an entry,
        // further selections are refused here until a SetHead succeeds again, as the one in SetRes
        // does.
        if (c.Status == 1 && velk_getdata_access::has_list(c) && c.Nchan > 0) return true;
        velk_msg::cerr(velk_msg::error) << "velk_daq_getdata::" << who << ": Status= " << c.Status
                                        << " Res= " << static_cast<const void*>(c.Res);
        if (style == lists::both)
            velk_msg::cerr(velk_msg::error) << " Res2024= " << static_cast<const void*>(c.Res2024);
        if (style == lists::both_unspaced)
            velk_msg::cerr(velk_msg::error) << "Res2024= " << static_cast<const void*>(c.Res2024);
        velk_msg::cerr(velk_msg::error) << " Nchan= " << c.Nchan << std::endl;
        return false;
    }
    // Looks at the current channel only, so SetHead must have succeeded for it first.
    static bool matches(const velk_daq_getdata& c, kind k) {
        switch (k) {
        case kind::fast: return c.ChanType == 1 && c.PropType != 4;
        case kind::image: return c.ChanType == 1 && c.PropType == 4;
        default: return c.ChanType == 2;
        }
    }
    // The counts come from SetRes, which tallies the whole list once.
    static int count(const velk_daq_getdata& c, kind k) {
        return k == kind::fast ? c.NFast : k == kind::image ? c.NImage : c.NSlow;
    }
    // Steps forward to the next channel of kind k: its PropType, a negative
    // SetHead code, or 0 after the last channel (the cursor stays there).
    static int next(velk_daq_getdata& c, kind k) {
        // The cursor moves before it looks, so the channel it stands on is never returned again.
        // With Nchan = 5 and Ichan = 2 the entries 3 and 4 are tried.
        while (c.Ichan < c.Nchan - 1) {
            ++c.Ichan;
            const int r = c.SetHead();
            if (r < 0) return r;
            if (matches(c, k)) return c.PropType;
        }
        return 0;
    }
    // The ich-th channel of kind k, in list order.
    static int nth(velk_daq_getdata& c, kind k, int ich) {
        // An index outside the count returns 0 before the cursor has moved.
        if (ich < 0 || ich >= count(c, k)) return 0;
        // next only steps forward, so the search has to restart at the head of the list.
        c.Ichan = 0;
        const int r = c.SetHead();
        if (r < 0) return r;
        // Entry 0 is tested by itself because next would step past it. For a list slow, fast,
        // slow, fast and ich = 1, found is 0 here, becomes 1 at entry 1 and 2 at entry 3, which is
        // returned.
        int found = matches(c, k) ? 1 : 0;
        if (found == ich + 1) return c.PropType;
        for (;;) {
            const int s = next(c, k);
            // SetHead gives each channel a PropType of 2 to 5, so 0 can only mean the end of the
            // list.
            if (s <= 0) return s;
            if (++found == ich + 1) return c.PropType;
        }
    }
    static int choose(velk_daq_getdata& c, int ich) {
        if (ich < 0 || ich >= c.Nchan) return 0;
        c.Ichan = ich;
        const int r = c.SetHead();
        return r < 0 ? r : c.PropType;
    }
    static int by_name(velk_daq_getdata& c, const char* propname) {
        const int n = velk_getdata_access::entry_count(c);
        char name[257];
        // The names are built from the entries themselves, so the cursor moves only for a match.
        // Of several entries with one name the first wins; a null name skips the loop and gives
        // -11.
        for (int i = 0; propname != nullptr && i < n; ++i) {
            velk_facade::entry_view v;
            if (!velk_getdata_access::entry_at(c, i, &v) || v.chhd == nullptr) continue;
            velk_facade::property_name(v, name, sizeof name);
            if (std::strcmp(name, propname) == 0) return choose(c, i);
        }
        return -11;
    }
    // No name: the reader said which request each entry answers.
    static int by_request(velk_daq_getdata& c, int k, const std::vector<int32_t>* index) {
        const int n = velk_getdata_access::entry_count(c);
        // The index needs one element per entry, or it belongs to another list. With the index {2,
        // 0, 0} request 0 selects entry 1, the first that answers it.
        if (index == nullptr || index->size() != size_t(n)) return -12;
        for (int i = 0; i < n; ++i)
            if ((*index)[size_t(i)] == k) return choose(c, i);
        return 0;
    }
};

using S = velk_getdata_select;

int velk_daq_getdata::SetChan(int ich) { return S::ready(*this, "SetChan", lists::both) ? S::choose(*this, ich) : -1; }

int velk_daq_getdata::SetNextChan() {
    if (!S::ready(*this, "SetNextChan", lists::both)) return -1;
    // On the last channel the result is 0 and the cursor stays where it is.
    return Ichan >= Nchan - 1 ? 0 : S::choose(*this, Ichan + 1);
}

int velk_daq_getdata::SetFastNext() { return S::ready(*this, "SetFastNext", lists::both) ? S::next(*this, kind::fast) : -1; }
int velk_daq_getdata::SetImageNext() {
    return S::ready(*this, "SetImageNext", lists::both) ? S::next(*this, kind::image) : -1;
}
int velk_daq_getdata::SetSlowNext() {
    return S::ready(*this, "SetSlowNext", lists::legacy_only) ? S::next(*this, kind::slow) : -1;
}
int velk_daq_getdata::SetFast(int ich) { return S::ready(*this, "SetFast", lists::both) ? S::nth(*this, kind::fast, ich) : -1; }
int velk_daq_getdata::SetImage(int ich) {
    return S::ready(*this, "SetImage", lists::both_unspaced) ? S::nth(*this, kind::image, ich) : -1;
}
int velk_daq_getdata::SetSlow(int ich) {
    return S::ready(*this, "SetSlow", lists::legacy_only) ? S::nth(*this, kind::slow, ich) : -1;
}
int velk_daq_getdata::SetProp(const char* propname) {
    // -10 keeps "not ready" apart from -11, the code for a name that is not in the list.
    return S::ready(*this, "SetProp", lists::legacy_only) ? S::by_name(*this, propname) : -10;
}

int velk_daq_getdata::SetRequest(int k, const std::vector<int32_t>* index) {
    return S::ready(*this, "SetRequest", lists::both) ? S::by_request(*this, k, index) : -1;
}
