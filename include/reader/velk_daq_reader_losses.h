// The account of what a reader could not hand out in its current run:
// files it refused or could not read, channels a file does not list or whose
// data cannot be opened there, events that failed the decode checks, and
// blocks that name no channel asked for. The reader keeps it from init (or
// the first add_file) until clean_up, which clears it; get_losses returns
// it. When the account is empty, a walk that ended with -3 delivered every
// event its files hold in the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum velk_daq_loss_kind {
    // Not taken into the file list; `code` says why (velk_daq_refusal).
    VELK_DAQ_LOSS_FILE_REFUSED = 1,
    // Its tables do not load, or it cannot be opened or mapped: none of its
    // events is read; `code` is the table set's load code.
    VELK_DAQ_LOSS_FILE_UNREADABLE = 2,
    // The file's channel dictionary does not list the channel.
    VELK_DAQ_LOSS_CHANNEL_MISSING = 3,
    // The channel's basket in the file cannot be opened (`code` is the
    // channel reader's start status): none of its events there is read.
    VELK_DAQ_LOSS_CHANNEL_UNREADABLE = 4,
    // Events of the channel in the file that failed the decode checks (the
    // library's lines name each one). Counted for the files read, also
    // where they lie outside the request's window.
    VELK_DAQ_LOSS_EVENTS_SKIPPED = 5,
    // Blocks whose name is no channel asked for (a damaged channel name, or
    // an update, begin-of-run or end-of-run block of another property);
    // `channel` holds the name they carry.
    VELK_DAQ_LOSS_BLOCKS_UNNAMED = 6,
};

enum velk_daq_refusal {
    VELK_DAQ_REFUSED_NOT_CLOSED = 1,        // changed within the last 30 s: still being written
    VELK_DAQ_REFUSED_OTHER_STREAM = 2,      // its name names another stream than the request's
    VELK_DAQ_REFUSED_OTHER_GENERATION = 3,  // a file of another format generation
    VELK_DAQ_REFUSED_TABLES_NOT_LOADED = 4,
    VELK_DAQ_REFUSED_UNREADABLE = 5,        // it cannot be opened
};

struct velk_daq_reader_loss {
    int kind;             // a velk_daq_loss_kind
    std::string file;     // the file's path
    std::string channel;  // the requested channel (NAME, or NAME:SUB); empty for a whole file
    std::string reason;   // one line of text, without a line end
    int code;             // the code behind it (see the kinds); 0 when none
    // Events not delivered (blocks for BLOCKS_UNNAMED); 0 where the file
    // cannot tell (a file not read, a channel it does not list).
    uint64_t count;
};

// The text of a velk_daq_loss_kind ("file refused", ...), "unknown loss"
// for any other value; a static string.
const char* velk_daq_reader_loss_kind_text(int kind);

// The account as a few lines of text, each ending in a line end: a summary,
// then one line per record (at most `max_lines`, then how many more);
// `who` begins each line. Empty for an empty account.
std::string velk_daq_reader_losses_text(const std::vector<velk_daq_reader_loss>& losses, const char* who,
                                        size_t max_lines = 10);
