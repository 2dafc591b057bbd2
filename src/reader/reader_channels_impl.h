// The reader's channel list: parsing request texts into result entries,
// removing them, and finding them again by nickname or name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "channel_text.h"
#include "message_out.h"
#include "reader_impl.h"
#include "velk_daq_reader_t.h"

namespace velk_reader_detail {

// The first held channel of that name and subchannel, or -1.
template <class R>
int find_channel(const std::vector<R*>& results, const std::string& name, int subchan) {
    for (size_t i = 0; i < results.size(); ++i)
        if (name == results[i]->chan.name && results[i]->chan.subchan == subchan) return int(i);
    return -1;
}

// Keys that pointed behind a removed entry move down with it.
template <class M>
void remap_after(M* names, int removed) {
    // The values are indices into results. With a at 0, b at 1 and c at 2, removing b moves c to 1
    // and leaves a; the caller erases b's own key first.
    for (auto& kv : *names)
        if (kv.second > removed) --kv.second;
}

}  // namespace velk_reader_detail

// Appends one entry at the same index of results and chans, with nchans as their common count; the
// other methods rely on these staying in step. The channel list can change only while there is no
// slicer.
template <class G>
int velk_daq_reader_t<G>::add_channel(const daq_channel_entry* chan) {
    if (chan == nullptr || chan->name.empty()) return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    velk_chan_text::parsed p;
    // One byte is kept for the terminating zero: the memcpy calls below copy only the characters,
    // so the end of each name relies on the entry starting zeroed.
    constexpr size_t name_max = sizeof(chan_param_t::name) - 1;
    if (!velk_chan_text::parse_request(chan->name.c_str(), !G::is_legacy, name_max, &p))
        return set_error(VELK_DAQ_READER_INV_PARAM);
    for (const result_t* r : results) {
        if (r == nullptr) return set_error(VELK_DAQ_READER_INTERN_ERROR);
        // A duplicate counts as success, but the prms and nickname of the new request are dropped;
        // the held entry keeps its own.
        if (r->chan.name[0] != '\0' && p.name == r->chan.name && p.subchan == r->chan.subchan)
            return 0;  // held already; last_error stays
    }
    result_t* r = new (std::nothrow) result_t();
    if (r == nullptr) {
        if (G::is_legacy || debug != 0)
            velk_msg::out(velk_msg::error, "Failed to malloc result for %s\n", chan->name.c_str());
        return set_error(VELK_DAQ_READER_INTERN_ERROR);
    }
    memcpy(r->chan.name, p.name.data(), p.name.size());
    // Legacy keeps no nicknames; elsewhere one is shorter than the whole text, so it fits.
    static_assert(G::is_legacy || sizeof(chan_param_t::nname) > velk_chan_text::text_max);
    memcpy(r->chan.nname, p.nname.data(), p.nname.size());
    r->chan.subchan = p.subchan;
    r->chan.prms = chan->prms;
    if constexpr (G::is_2024) {
        r->full_chan_name = velk_chan_text::full_name(r->chan.name, p.subchan);
        // nchans is still the index that push_back is about to give this entry, so this must come
        // before the increment.
        chan_name_map[r->full_chan_name] = nchans;
    }
    results.push_back(r);
    chans.push_back(p.name);
    ++nchans;
    return set_error(VELK_DAQ_READER_OK);
}


template <class G>
int velk_daq_reader_t<G>::rem_channel(const char* chan) {
    if (chan == nullptr || *chan == '\0') return set_error(VELK_DAQ_READER_INV_PARAM);
    if (slicer != nullptr) return set_error(VELK_DAQ_READER_NOT_ALLOWED);
    velk_chan_text::parsed p;
    if (!velk_chan_text::parse_key(chan, &p)) return set_error(VELK_DAQ_READER_INV_PARAM);
    // A key without a name is reported as not found, not as a bad parameter.
    const int i = p.name.empty() ? -1 : velk_reader_detail::find_channel(results, p.name, p.subchan);
    if (i < 0) return set_error(VELK_DAQ_READER_NOT_FOUND);
    if constexpr (G::is_2024) {
        // The key is read from the entry itself, so it has to go before the entry is released and
        // before results closes the gap, when index i would mean the next channel.
        chan_name_map.erase(results[i]->full_chan_name);
        velk_reader_detail::remap_after(&chan_name_map, i);
    }
    velk_reader_detail::release_entry(results[i]);
    results.erase(results.begin() + i);
    chans.erase(chans.begin() + i);
    --nchans;
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
int velk_daq_reader_t<G>::set_channels(const std::vector<daq_channel_entry*>* chansl) {
    if (chansl == nullptr || chansl->empty()) return set_error(VELK_DAQ_READER_INV_PARAM);
    // Adds to the channels already held and stops at the first failure; those added before it
    // stay. A null element ends the loop with the bad parameter error from add_channel.
    for (const daq_channel_entry* c : *chansl) {
        const int r = add_channel(c);
        if (r != 0) return r;
    }
    return set_error(VELK_DAQ_READER_OK);
}

// The returned text lies inside the result entry, so it must not be used after rem_channel has
// released that channel.
template <class G>
const char* velk_daq_reader_t<G>::get_channel_name(int ch, int* subchan) const {
    if (ch < 0 || ch >= nchans) return nullptr;
    if (subchan != nullptr) *subchan = results[ch]->chan.subchan;
    return results[ch]->chan.name;
}

// Legacy: the text must equal a channel's full name; 2010 and 2024: it may
// stand anywhere inside it.
template <class G>
const char* velk_daq_reader_t<G>::get_nickname(const char* name) const {
    if (name == nullptr || *name == '\0') return nullptr;
    for (const result_t* r : results) {
        const std::string cand = velk_chan_text::full_name(r->chan.name, r->chan.subchan);
        const bool match = G::is_legacy ? cand == name : cand.find(name) != std::string::npos;
        // The first match ends the search even when it has no nickname: the answer is then null,
        // though a later channel might match too.
        if (match) return r->chan.nname[0] != '\0' ? r->chan.nname : nullptr;
    }
    return nullptr;
}

// Returns a pointer into the held entry, not a copy: changes made through it reach the reader's
// own parameters, and it ends with the entry.
template <class G>
velk_chan_prms* velk_daq_reader_t<G>::get_channel_params(const char* name) {
    if (name == nullptr || *name == '\0' || nchans == 0) return nullptr;
    for (int i = 0; i < nchans; ++i) {
        result_t* r = results[i];
        // Each entry is tried by nickname and then by name before the next one, so an earlier
        // channel matching by name wins over a later one matching by nickname. Without a
        // subchannel (negative) the name must be equal in every generation.
        bool match = strcmp(r->chan.nname, name) == 0;
        if (!match && r->chan.subchan >= 0) {
            const std::string cand = velk_chan_text::full_name(r->chan.name, r->chan.subchan);
            match = G::is_legacy ? cand == name : cand.find(name) != std::string::npos;
        } else if (!match) {
            match = strcmp(r->chan.name, name) == 0;
        }
        if (match) return &r->chan.prms;
    }
    return nullptr;
}
