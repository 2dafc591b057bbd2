/*
 * Turns the result code of a file table load into a short phrase, through one switch over plain
 * numbers and the VELK_ECP_ERR constants.
 */
#include "velk_table_load_text.h"

#include "event_util.h"

// Hands out string literals and never null, so the caller may keep the pointer but must not free
// it.
const char* velk_table_load_text(int code) {
    switch (code) {
    case 0: return "loaded";
    case 1: return "no file name";
    case -2: return "the file cannot be opened";
    case -3: return "the file's end cannot be mapped";
    case 2: return "no valid reference table at the file's end (cut short?)";
    case 3: return "event index or channel dictionary not valid";
    case 5: return "event identifier table not valid";
    case 6: return "channel description table not valid";
    case 7: return "channel descriptions not readable";
    case -4: return "event header basket outside the file";
    case -5: return "event header basket not valid";
    case -6: return "server block basket outside the file";
    case -7: return "server block basket not valid";
    // These constants share the switch with the numbers above, so no two values may coincide: a
    // duplicate case label does not compile.
    case VELK_ECP_ERR_ARGS: return "event-channel pointer table: a null argument";
    case VELK_ECP_ERR_BOUNDS: return "event-channel pointer table outside the file";
    case VELK_ECP_ERR_PATTERN: return "event-channel pointer table: wrong pattern";
    case VELK_ECP_ERR_LENGTH: return "event-channel pointer table: impossible length";
    case VELK_ECP_ERR_READ: return "event-channel pointer table not read";
    case VELK_ECP_ERR_ALLOC: return "event-channel pointer table: out of memory";
    // A new load code needs its own case, or it is reported with this text.
    default: return "unknown load code";
    }
}
