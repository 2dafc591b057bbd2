// The event-type table: names, event structure and slow (update-class) types.
#include "event_util.h"

namespace {

// One row of the table below; the type number is not stored, as the row's position gives it.
struct event_type_info {
    const char* name;
    int structure;
    bool slow;
};

// Indexed directly by event type, so the order of rows is part of the data: USER_14 must stay at
// index 14. Removing a row would shift the ones after it and leave a null name at the end.
const event_type_info kEventTypes[32] = {
    {"UNKNOWN", VELK_EV_STRUCT_UNKNOWN, false},   {"TRIGGER", VELK_EV_STRUCT_LOCAL, false},
    {"MACHINE", VELK_EV_STRUCT_ML, false},        {"UPDATE", VELK_EV_STRUCT_GLOBAL, true},
    {"ENVIRONMENT", VELK_EV_STRUCT_GLOBAL, true}, {"BEGIN_RUN", VELK_EV_STRUCT_GLOBAL, true},
    {"END_RUN", VELK_EV_STRUCT_GLOBAL, true},     {"CALIBRATION", VELK_EV_STRUCT_LOCAL, false},
    {"PEDESTAL", VELK_EV_STRUCT_LOCAL, false},    {"IMAGE", VELK_EV_STRUCT_LOCAL, false},
    {"POST_MORTEM", VELK_EV_STRUCT_ML, false},    {"BEAM_LOSS", VELK_EV_STRUCT_ML, false},
    {"TIMING", VELK_EV_STRUCT_ML, false},         {"ALARM", VELK_EV_STRUCT_GLOBAL, true},
    {"USER_14", VELK_EV_STRUCT_UNDEF, false},     {"USER_15", VELK_EV_STRUCT_UNDEF, false},
    {"USER_16", VELK_EV_STRUCT_UNDEF, false},     {"USER_17", VELK_EV_STRUCT_UNDEF, false},
    {"USER_18", VELK_EV_STRUCT_UNDEF, false},     {"USER_19", VELK_EV_STRUCT_UNDEF, false},
    {"USER_20", VELK_EV_STRUCT_UNDEF, false},     {"USER_21", VELK_EV_STRUCT_UNDEF, false},
    {"USER_22", VELK_EV_STRUCT_UNDEF, false},     {"USER_23", VELK_EV_STRUCT_UNDEF, false},
    {"USER_24", VELK_EV_STRUCT_UNDEF, false},     {"USER_25", VELK_EV_STRUCT_UNDEF, false},
    {"USER_26", VELK_EV_STRUCT_UNDEF, false},     {"USER_27", VELK_EV_STRUCT_UNDEF, false},
    {"USER_28", VELK_EV_STRUCT_UNDEF, false},     {"USER_29", VELK_EV_STRUCT_UNDEF, false},
    {"USER_30", VELK_EV_STRUCT_UNDEF, false},     {"USER_31", VELK_EV_STRUCT_UNDEF, false},
};

// The one range check for the three queries below; each of them handles the null it gives for
// numbers outside 0 to 31.
const event_type_info* event_type(int t) { return t >= 0 && t < 32 ? &kEventTypes[t] : nullptr; }

}  // namespace

// Type 0 gives "UNKNOWN", while a number outside the table, such as 32 or -1, gives "INVALID".
const char* event_name_itoa(int t) {
    const event_type_info* e = event_type(t);
    return e ? e->name : "INVALID";
}

// Numbers outside the table share the answer of type 0; the USER types answer VELK_EV_STRUCT_UNDEF
// instead.
int get_event_struct_type(int t) {
    const event_type_info* e = event_type(t);
    return e ? e->structure : VELK_EV_STRUCT_UNKNOWN;
}

// True for types 3 to 6 and 13; a number outside the table counts as not slow.
bool is_slow_event(int t) {
    const event_type_info* e = event_type(t);
    return e != nullptr && e->slow;
}
