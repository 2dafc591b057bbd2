// The account of losses as text: the kinds' names and the few lines that the
// facade and the tools print.
#include <string>

#include "velk_daq_reader_losses.h"

// Turns a list of loss records into printable text: a summary line, one line per loss up to the
// caller's limit, then a line counting those left out. Each line starts with the caller's who and
// ends in a newline. The kind decides more than the name: for unnamed blocks the channel text is
// quoted as a name and the count is in blocks, for other kinds the count is in events.
const char* velk_daq_reader_loss_kind_text(int kind) {
    switch (kind) {
    case VELK_DAQ_LOSS_FILE_REFUSED: return "file refused";
    case VELK_DAQ_LOSS_FILE_UNREADABLE: return "file not read";
    case VELK_DAQ_LOSS_CHANNEL_MISSING: return "channel not in file";
    case VELK_DAQ_LOSS_CHANNEL_UNREADABLE: return "channel not read";
    case VELK_DAQ_LOSS_EVENTS_SKIPPED: return "events skipped";
    case VELK_DAQ_LOSS_BLOCKS_UNNAMED: return "blocks skipped";
    default: return "unknown loss";
    }
}

namespace {

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string line_of(const velk_daq_reader_loss& l, const char* who) {
    std::string s = std::string(who) + ":   " + velk_daq_reader_loss_kind_text(l.kind) + ": " + l.file;
    if (!l.channel.empty()) s += (l.kind == VELK_DAQ_LOSS_BLOCKS_UNNAMED ? " name \"" : " channel ") + l.channel +
                                 (l.kind == VELK_DAQ_LOSS_BLOCKS_UNNAMED ? "\"" : "");
    s += ": " + l.reason;
    if (l.count > 0)
        s += " (" + (l.kind == VELK_DAQ_LOSS_BLOCKS_UNNAMED ? plural(l.count, "block", "blocks")
                                                           : plural(l.count, "event", "events")) + ")";
    return s + "\n";
}

}  // namespace

std::string velk_daq_reader_losses_text(const std::vector<velk_daq_reader_loss>& losses, const char* who,
                                        size_t max_lines) {
    if (losses.empty()) return "";
    uint64_t events = 0;
    // Blocks are another unit and stay out of the event total: 5 skipped events and 3 unnamed
    // blocks read "2 losses, 5 events counted".
    for (const velk_daq_reader_loss& l : losses)
        if (l.kind != VELK_DAQ_LOSS_BLOCKS_UNNAMED) events += l.count;
    std::string s = std::string(who) + ": not everything was delivered: " +
                    plural(losses.size(), "loss", "losses") + ", " + plural(events, "event", "events") +
                    " counted\n";
    for (size_t k = 0; k < losses.size() && k < max_lines; ++k) s += line_of(losses[k], who);
    // With 5 losses and max_lines 3 this says 2 more; max_lines 0 leaves only the summary and this
    // line.
    if (losses.size() > max_lines) s += std::string(who) + ":   ... and " + std::to_string(losses.size() - max_lines) +
                                        " more\n";
    return s;
}
