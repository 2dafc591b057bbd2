// The account of losses: the reader's own record (files refused, blocks that
// name no channel asked for) and the slicer's (files, channels and events
// passed over), made into records with their texts when it is read.
#pragma once

#include <string>
#include <vector>

#include "channel_text.h"
#include "loss_log.h"
#include "reader_impl.h"
#include "slicer_core.h"
#include "slicer_losses_impl.h"
#include "velk_daq_reader_losses.h"
#include "velk_daq_reader_t.h"
#include "velk_table_load_text.h"
#include "velk_us.h"

namespace velk_reader_detail {

static_assert(int(velk_loss::kind::file_refused) == VELK_DAQ_LOSS_FILE_REFUSED &&
                  int(velk_loss::kind::file_unreadable) == VELK_DAQ_LOSS_FILE_UNREADABLE &&
                  int(velk_loss::kind::channel_missing) == VELK_DAQ_LOSS_CHANNEL_MISSING &&
                  int(velk_loss::kind::channel_unreadable) == VELK_DAQ_LOSS_CHANNEL_UNREADABLE &&
                  int(velk_loss::kind::events_skipped) == VELK_DAQ_LOSS_EVENTS_SKIPPED &&
                  int(velk_loss::kind::blocks_unnamed) == VELK_DAQ_LOSS_BLOCKS_UNNAMED,
              "the log's kinds are the account's");
static_assert(int(velk_loss::refusal::not_closed) == VELK_DAQ_REFUSED_NOT_CLOSED &&
                  int(velk_loss::refusal::other_stream) == VELK_DAQ_REFUSED_OTHER_STREAM &&
                  int(velk_loss::refusal::other_generation) == VELK_DAQ_REFUSED_OTHER_GENERATION &&
                  int(velk_loss::refusal::tables_not_loaded) == VELK_DAQ_REFUSED_TABLES_NOT_LOADED &&
                  int(velk_loss::refusal::unreadable) == VELK_DAQ_REFUSED_UNREADABLE,
              "the log's refusals are the account's");

inline std::string refusal_text(int why) {
    switch (velk_loss::refusal(why)) {
    case velk_loss::refusal::not_closed: return "not closed yet: changed within the last 30 s";
    case velk_loss::refusal::other_stream: return "a file of another stream";
    case velk_loss::refusal::other_generation: return "a file of another format generation";
    case velk_loss::refusal::tables_not_loaded: return "its tables do not load";
    case velk_loss::refusal::unreadable: return "it cannot be opened";
    }
    return "refused";
}

inline std::string reason_text(const velk_loss::entry& e) {
    using velk_loss::kind;
    switch (e.what) {
    case kind::file_refused: return refusal_text(e.code);
    case kind::file_unreadable:
        return "tables not loaded (code " + std::to_string(e.code) + ": " + velk_table_load_text(e.code) +
               "): its events are not read";
    case kind::channel_missing: return "the file's channel dictionary does not list it";
    case kind::channel_unreadable:
        return "its channel basket cannot be opened (status " + std::to_string(e.code) + ")";
    case kind::events_skipped: return "damaged: failed the decode checks";
    case kind::blocks_unnamed: return "they name no channel asked for";
    }
    return "";
}

}  // namespace velk_reader_detail

// The full name of request index ch, as the account names channels.
template <class G>
std::string velk_reader_detail::reader_impl<G>::channel_name(int ch) const {
    if (ch < 0 || size_t(ch) >= r_.results.size()) return "";
    const auto& c = r_.results[size_t(ch)]->chan;
    return velk_chan_text::full_name(c.name, c.subchan);
}

template <class G>
void velk_reader_detail::reader_impl<G>::take_into_account(const velk_loss::entry& e) {
    velk_daq_reader_loss l{int(e.what), e.file, "", reason_text(e), e.code, e.count};
    // Blocks and the one-file dumps name their channel themselves.
    l.channel = e.channel >= 0 ? channel_name(e.channel) : e.name;
    account_.push_back(std::move(l));
}

// A reader still decoding adds nothing yet; one that has finished adds the
// events it could not decode to those of earlier readers on the same file.
template <class G>
const std::vector<velk_daq_reader_loss>& velk_reader_detail::reader_impl<G>::account() {
    account_.clear();
    for (const velk_loss::entry& e : losses.entries()) take_into_account(e);
    if (r_.slicer == nullptr) return account_;
    const auto& core = velk_slicer_core<G>::of(*r_.slicer);
    for (const velk_loss::entry& e : core.losses.entries()) take_into_account(e);
    core.for_each_undecoded([&](int ch, const std::string& file, uint64_t n) {
        const std::string name = channel_name(ch);
        for (velk_daq_reader_loss& l : account_)
            if (l.kind == VELK_DAQ_LOSS_EVENTS_SKIPPED && l.file == file && l.channel == name) {
                l.count += n;
                return;
            }
        take_into_account(velk_loss::entry{velk_loss::kind::events_skipped, file, ch, 0, "", n});
    });
    return account_;
}

// The events a damaged block costs count only inside the request's window,
// bounded as get_data's window test bounds it (event numbers first in
// event-number mode, else the times; 0 leaves a side open).
template <class G>
void velk_reader_detail::reader_impl<G>::set_loss_window() {
    using time_id = typename reader_t::time_id;
    const bool by_number = r_.request.synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_EVID;
    auto bound = [&](decltype(time_id{}.event_number) number, double us) {
        time_id b{};
        b.event_number = by_number ? number : 0;
        if (us != 0) b.time = velk_us(int64_t(us)).stamp();
        return b;
    };
    auto& core = velk_slicer_core<G>::of(*r_.slicer);
    core.loss_window = true;
    core.loss_first = bound(r_.request.start_time.event_number, r_.time_start);
    core.loss_last = bound(r_.request.stop_time.event_number, r_.time_stop);
}

template <class G>
const std::vector<velk_daq_reader_loss>* velk_daq_reader_t<G>::get_losses() {
    return &impl->account();
}
