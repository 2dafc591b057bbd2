// Checks of a run and its channels, defaults, event times and file names.
#include <ctime>
#include <set>

#include "event_util.h"
#include "writer_internal.h"

namespace velk_test {

namespace {

constexpr uint64_t kMaxPayload = 64ull << 20;  // one data block; tests never need more

[[noreturn]] void fail(const std::string& s) { throw writer_error(s); }
[[noreturn]] void fail(const channel_spec& c, const std::string& s) { fail("channel '" + c.name + "': " + s); }

// Falls back to the number, so an error message can still name a code without a table entry.
std::string type_name(int code) {
    const velk_data_type_info* t = velk_data_type(static_cast<uint32_t>(code));
    return t ? t->name : std::to_string(code);
}

void check_name(const channel_spec& c, generation g) {
    // The limit comes from the name field of the generation's own record, less one byte for the
    // closing NUL that put_text keeps.
    const size_t limit = g == generation::legacy ? sizeof(velk_serv_block_subhead::chname) - 1
                                                 : sizeof(velk_serv_block_subhead_2010::chname) - 1;
    if (c.name.empty()) fail("empty channel name");
    if (c.name.find(':') != std::string::npos) fail(c, "a channel name must not contain ':' (it marks a subchannel)");
    if (c.name.size() > limit)
        fail("channel name '" + c.name + "' is longer than " + std::to_string(limit) + " characters (the " +
             generation_name(g) + " limit)");
}

// Zero members means "not given". A generic type then gets 1 and otherwise accepts 1 to 4096; any
// other type takes the count from its table entry, and a different explicit value is refused.
void resolve_members(channel_spec& c, const velk_data_type_info& t) {
    if (t.kind == VELK_KIND_GENERIC) {
        if (c.members == 0) c.members = 1;
        if (c.members < 1 || c.members > 4096) fail(c, "members=" + std::to_string(c.members) + " must lie in 1 .. 4096");
        return;
    }
    if (c.members == 0) c.members = t.channels;
    if (c.members != t.channels)
        fail(c, std::string("type ") + t.name + " has " + std::to_string(t.channels) + " member(s), members=" +
                    std::to_string(c.members) + " given");
}

void check_range(const channel_spec& c, const char* key, int v, int lo, int hi) {
    if (v < lo || v > hi)
        fail(c, std::string(key) + "=" + std::to_string(v) + " must lie in " + std::to_string(lo) + " .. " +
                    std::to_string(hi));
}

// Expects a type already mapped by type_for_generation. That is why VELK_ENV_BLOCK_2010 has no
// case here: the mapping turns it into VELK_ENV_BLOCK.
int default_evtype(int type) {
    switch (type) {
    case VELK_UPD_BLOCK: case VELK_UPD_BLOCK_2010: return 3;  // UPDATE
    case VELK_BOR_BLOCK: case VELK_BOR_BLOCK_2010: return 5;  // BEGIN_RUN
    case VELK_EOR_BLOCK: case VELK_EOR_BLOCK_2010: return 6;  // END_RUN
    case VELK_ENV_BLOCK: case VELK_ENV_DICT_BLOCK: case VELK_ENV_DICT_BLOCK_2010: return 4;  // ENVIRONMENT
    default: return 1;  // TRIGGER
    }
}

}  // namespace

const char* generation_name(generation g) {
    return g == generation::legacy ? "legacy" : g == generation::g2010 ? "2010" : "2024";
}

int type_for_generation(int type, generation g) {
    const velk_data_type_info* t = type >= 0 ? velk_data_type(static_cast<uint32_t>(type)) : nullptr;
    // A lookup result counts only if it carries the very code asked for. Negative codes never
    // reach the lookup, since the cast would turn them into large unsigned numbers.
    if (t == nullptr || t->code != type) return -1;
    const bool legacy = g == generation::legacy;
    switch (type) {
    case VELK_UPD_BLOCK: case VELK_UPD_BLOCK_2010: return legacy ? VELK_UPD_BLOCK : VELK_UPD_BLOCK_2010;
    case VELK_BOR_BLOCK: case VELK_BOR_BLOCK_2010: return legacy ? VELK_BOR_BLOCK : VELK_BOR_BLOCK_2010;
    case VELK_EOR_BLOCK: case VELK_EOR_BLOCK_2010: return legacy ? VELK_EOR_BLOCK : VELK_EOR_BLOCK_2010;
    case VELK_ENV_DICT_BLOCK: case VELK_ENV_DICT_BLOCK_2010:
        return legacy ? VELK_ENV_DICT_BLOCK : VELK_ENV_DICT_BLOCK_2010;
    case VELK_ENV_BLOCK: case VELK_ENV_BLOCK_2010: return VELK_ENV_BLOCK;  // type 3 in every generation
    default: return type;
    }
}

// Works on a copy and throws on the first bad value, so the caller's spec stays as given. The type
// is mapped early because the member count, the default event type and the payload size all depend
// on it.
channel_spec resolve_channel(const channel_spec& in, generation g) {
    channel_spec c = in;
    check_name(c, g);
    c.type = type_for_generation(in.type, g);
    if (c.type < 0) fail(c, "unknown data type " + std::to_string(in.type));
    const velk_data_type_info& t = *velk_data_type(static_cast<uint32_t>(c.type));
    if (c.every < 1) fail(c, "every=" + std::to_string(c.every) + " must be at least 1");
    // The offset is compared with a remainder modulo every, so with every=4 only 0 to 3 can match;
    // an offset of 4 would select no event at all.
    if (c.offset < 0 || c.offset >= c.every)
        fail(c, "offset=" + std::to_string(c.offset) + " must lie in 0 .. every-1 (every=" + std::to_string(c.every) + ")");
    resolve_members(c, t);
    // These ranges hold for every type, whether or not its payload uses the field, and they bound
    // the inputs before payload_size multiplies anything out.
    check_range(c, "samples", c.samples, 0, 1 << 24);
    check_range(c, "width", c.width, 1, 65535);
    check_range(c, "height", c.height, 1, 65535);
    check_range(c, "bpp", c.bpp, 1, 4);
    // -1 stands for "not given" and must be replaced before the range check, which would reject
    // it.
    if (c.evtype == -1) c.evtype = default_evtype(c.type);
    check_range(c, "evtype", c.evtype, 0, 31);
    if (payload_size(c, g) > kMaxPayload)
        fail(c, "a " + type_name(c.type) + " block of " + std::to_string(payload_size(c, g)) +
                    " bytes is too large (limit 64 MiB)");
    return c;
}

// The resolved copies are dropped; resolving serves only to throw on a bad channel. Unique names
// also keep the lookup by name in file_layout::channel unambiguous.
void check_channels(const run_spec& run) {
    std::set<std::string> names;
    for (const channel_spec& c : run.channels) {
        resolve_channel(c, run.gen);
        if (!names.insert(c.name).second) fail("duplicate channel name '" + c.name + "'");
    }
}

void check_run(const run_spec& run) {
    if (run.dir.empty()) fail("no output directory (--dir)");
    for (const std::string* s : {&run.exp, &run.stream})
        if (s->empty() || s->find('/') != std::string::npos) fail("experiment and stream names must be non-empty, without '/'");
    if (run.files < 1) fail("--files must be at least 1");
    if (run.events_per_file < 1) fail("--events-per-file must be at least 1");
    // 128-bit arithmetic keeps the range checks from wrapping. With first_event 2^64-1 and two
    // events, last is 2^64 and is refused; in 64 bits it would come out as 0 and pass. Both
    // factors are at least 1 by now, so count - 1 cannot underflow.
    const unsigned __int128 count = static_cast<unsigned __int128>(run.files) * run.events_per_file;
    const unsigned __int128 last = run.first_event + count - 1;
    const uint64_t narrow = 0xffffffffu;
    if (last > (run.gen == generation::g2024 ? ~uint64_t{0} : narrow))
        fail(std::string("event numbers beyond ") + (run.gen == generation::g2024 ? "2^64-1" : "4294967295") +
             " do not fit " + generation_name(run.gen) + " files");
    // Same formula as event_time, applied to the last event: start_time 1000, 11 events and a
    // period of 500000 us give 1000 + 10 * 500000 / 1000000 = 1005.
    const unsigned __int128 last_s = run.start_time + (count - 1) * run.period_us / 1000000u;
    if (last_s > narrow) fail("the time of the last event does not fit a 32-bit second count");
    check_channels(run);
}

// Times depend only on the spec and the event number, which must not be below first_event. With a
// period of 300000 us, the fourth event after the first lies 1200000 us on: timeup is start_time +
// 1 and timelow 200000.
time_stamp event_time(const run_spec& run, uint64_t e) {
    const unsigned __int128 us = static_cast<unsigned __int128>(e - run.first_event) * run.period_us;
    time_stamp t;
    t.timeup = static_cast<uint32_t>(run.start_time + static_cast<uint64_t>(us / 1000000u));
    t.timelow = static_cast<uint32_t>(us % 1000000u);
    return t;
}

// The stamp is the time of the file's first event in UTC, not the wall clock, so the same spec
// gives the same name on every run and in any time zone. A first event at second 86400 is stamped
// 19700102T000000. File numbers start at 1.
std::string run_file_name(const run_spec& run, int file_no) {
    const uint64_t first = run.first_event + static_cast<uint64_t>(file_no - 1) * run.events_per_file;
    const time_t secs = event_time(run, first).timeup;
    struct tm tm {};
    gmtime_r(&secs, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    return run.exp + "_" + run.stream + "_run" + std::to_string(run.run) + "_file" + std::to_string(file_no) + "_" +
           stamp + ".raw";
}

// ------------------------------------------------------------ layout -----

const char* table_name(table_id t) {
    // Indexed by the numeric value of table_id, so the order here must follow the enumerators.
    static const char* const names[] = {"event-header basket", "server-block basket", "event index table",
                                        "channel dictionary", "event-channel pointer table",
                                        "environment index dictionary", "XML channel description",
                                        "file reference table", "trailer"};
    return names[static_cast<int>(t)];
}

span file_layout::table(table_id t) const {
    switch (t) {
    case table_id::evh_basket: return evh_basket;
    case table_id::sbh_basket: return sbh_basket;
    case table_id::eit: return eit;
    case table_id::cdt: return cdt;
    case table_id::ecpt: return ecpt;
    case table_id::eidt: return eidt;
    case table_id::xcd: return xcd;
    case table_id::ref: return ref;
    default: return trailer;
    }
}

// Returns null for an unknown name. The pointer refers into the channels vector and lasts only as
// long as that vector is neither changed nor destroyed.
const channel_layout* file_layout::channel(const std::string& name) const {
    for (const channel_layout& c : channels)
        if (c.name == name) return &c;
    return nullptr;
}

uint64_t file_layout::ecpt_entry_size() const {
    return gen == generation::g2024 ? sizeof(velk_event_chan_ptr_entry_2024) : sizeof(velk_event_chan_ptr_entry);
}

// The longest event list among the channels sets the length of every column in the pointer table;
// without channels it is 0.
uint64_t file_layout::ecpt_maxev() const {
    uint64_t m = 0;
    for (const channel_layout& c : channels) m = c.events.size() > m ? c.events.size() : m;
    return m;
}

// Columns lie one after the other, each ecpt_maxev() entries long even if its channel has fewer
// events. With a longest list of 5, column 2 and n 3 give entry 2 * 5 + 3 = 13 after the table's
// head. n is not checked: a value of 5 here would land in the next column.
uint64_t file_layout::ecpt_entry_pos(size_t column, size_t n) const {
    const uint64_t head = gen == generation::g2024 ? offsetof(velk_event_chan_pointers_table_2024, chptr)
                                                   : offsetof(velk_event_chan_pointers_table, chptr);
    return ecpt.pos + head + (column * ecpt_maxev() + n) * ecpt_entry_size();
}

}  // namespace velk_test
