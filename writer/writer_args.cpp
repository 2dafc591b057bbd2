// The velk_daq_mkfiles command line, turned into a run_spec.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "event_util.h"
#include "writer_internal.h"

namespace velk_test {

const char* const mkfiles_usage =
    "Usage: velk_daq_mkfiles --generation legacy|2010|2024 --dir DIR\n"
    "    [--exp NAME] [--stream NAME] [--run N] [--files N] [--events-per-file N]\n"
    "    [--first-event N] [--start-time SECONDS] [--period-us N] [--descriptions]\n"
    "    --channel NAME,TYPE[,plain|zlib|lzo][,every=K][,offset=K][,members=M][,samples=S]"
    "[,width=W][,height=H][,bpp=B][,evtype=T] ...\n";

namespace {

// Being noreturn lets functions such as parse_generation end in this call without returning a
// value.
[[noreturn]] void fail(const std::string& s) { throw writer_error(s); }

// Takes decimal digits only. strtoull alone would also accept leading blanks, a sign or trailing
// text, and would turn "-1" into a huge number.
uint64_t parse_u64(const std::string& text, const std::string& what, uint64_t max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        fail("bad number '" + text + "' for " + what);
    // strtoull sets errno on overflow but does not clear it on success. The ERANGE test matters
    // where max is the full 64-bit range, as for --first-event: the clamped result would pass v >
    // max.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > max) fail(what + " " + text + " is too large (at most " + std::to_string(max) + ")");
    return v;
}

// The limit applies to the digits after the sign, so results run from -2147483647 to 2147483647
// and the negation cannot overflow. A lone "-" leaves empty text, which parse_u64 refuses.
int parse_int(const std::string& text, const std::string& what) {
    const bool neg = !text.empty() && text[0] == '-';
    const uint64_t v = parse_u64(neg ? text.substr(1) : text, what, 0x7fffffffu);
    return neg ? -static_cast<int>(v) : static_cast<int>(v);
}

// Names are tried first, then a number. The number is not held to 0..31 here, and "-1" comes
// through as the value for the type's default.
int parse_evtype(const std::string& text, const std::string& what) {
    for (int t = 0; t < 32; ++t)
        if (text == event_name_itoa(t)) return t;
    return parse_int(text, what);
}

generation parse_generation(const std::string& s) {
    if (s == "legacy") return generation::legacy;
    if (s == "2010") return generation::g2010;
    if (s == "2024") return generation::g2024;
    fail("--generation must be legacy, 2010 or 2024, not '" + s + "'");
}

// Empty parts are kept: "a,,b" gives three parts and an empty string gives one, so the result has
// at least one element. A trailing comma in a channel therefore yields an empty option, which
// channel_option refuses.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

void channel_option(channel_spec& c, const std::string& opt) {
    if (opt == "plain" || opt == "zlib" || opt == "lzo") {
        c.comp = opt == "plain" ? compression::plain : opt == "zlib" ? compression::zlib : compression::lzo;
        return;
    }
    const size_t eq = opt.find('=');
    // Without '=', eq is npos: the key becomes the whole text, and val needs its own case because
    // eq + 1 would wrap to 0 and copy everything.
    const std::string key = opt.substr(0, eq), val = eq == std::string::npos ? "" : opt.substr(eq + 1);
    const std::string what = "channel '" + c.name + "' " + key + "=";
    // Ties each key to a field of c, so a further integer option needs only a row here.
    struct { const char* key; int* field; } ints[] = {{"every", &c.every},     {"offset", &c.offset},
                                                     {"members", &c.members}, {"samples", &c.samples},
                                                     {"width", &c.width},     {"height", &c.height},
                                                     {"bpp", &c.bpp}};
    if (eq != std::string::npos) {
        // Kept out of the table because it also accepts event type names.
        if (key == "evtype") return void(c.evtype = parse_evtype(val, what));
        for (auto& f : ints)
            if (key == f.key) return void(*f.field = parse_int(val, what));
    }
    fail("channel '" + c.name + "': unknown option '" + opt + "'");
}

channel_spec parse_channel(const std::string& text) {
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty())
        fail("--channel needs NAME,TYPE[,options], not '" + text + "'");
    channel_spec c;
    // Set before the options are read, since their error messages quote the name.
    c.name = parts[0];
    c.type = velk_data_type_by_name(parts[1].c_str());
    if (c.type < 0) fail("channel '" + c.name + "': unknown data type '" + parts[1] + "'");
    for (size_t k = 2; k < parts.size(); ++k) channel_option(c, parts[k]);
    return c;
}

// Must list the same options as run_option. It is asked before a value is taken, so an unknown
// option at the end of the line is reported as unknown, not as lacking a value.
bool known_option(const std::string& opt) {
    static const char* const names[] = {"--generation", "--dir",         "--exp",         "--stream",
                                        "--run",        "--files",       "--events-per-file", "--first-event",
                                        "--start-time", "--period-us",   "--channel"};
    for (const char* n : names)
        if (opt == n) return true;
    return false;
}

// Applies one option with its value to the run; false for an unknown option.
bool run_option(run_spec& r, const std::string& opt, const std::string& v, bool* have_gen) {
    // The comma expressions here do the assignment and then yield true, the sign that the option
    // was recognised.
    if (opt == "--generation") return *have_gen = true, r.gen = parse_generation(v), true;
    if (opt == "--dir") return r.dir = v, true;
    if (opt == "--exp") return r.exp = v, true;
    if (opt == "--stream") return r.stream = v, true;
    if (opt == "--run") return r.run = static_cast<uint32_t>(parse_u64(v, opt, 0xffffffffu)), true;
    if (opt == "--files") return r.files = static_cast<int>(parse_u64(v, opt, 100000)), true;
    if (opt == "--events-per-file") return r.events_per_file = static_cast<int>(parse_u64(v, opt, 10000000)), true;
    if (opt == "--first-event") return r.first_event = parse_u64(v, opt, ~uint64_t{0}), true;
    if (opt == "--start-time") return r.start_time = static_cast<uint32_t>(parse_u64(v, opt, 0xffffffffu)), true;
    if (opt == "--period-us") return r.period_us = parse_u64(v, opt, 1ull << 40), true;
    // Repeated --channel options add up, while a repeat of any other option replaces the earlier
    // value.
    if (opt == "--channel") return r.channels.push_back(parse_channel(v)), true;
    return false;
}

}  // namespace

run_spec parse_mkfiles_args(int argc, const char* const* argv) {
    run_spec r;
    // The default "." is cleared so that a missing --dir can be noticed at the end.
    r.dir.clear();
    bool have_gen = false;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i], val;
        const size_t eq = opt.find('=');
        // Splits at the first '=' only: "--dir=a=b" gives the value "a=b".
        const bool inline_val = opt.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inline_val) {
            val = opt.substr(eq + 1);
            opt.erase(eq);
        }
        // A flag takes no value, so "--descriptions=x" falls through to run_option and ends as an
        // unknown option.
        if (opt == "--descriptions" && !inline_val) {
            r.descriptions = true;
            continue;
        }
        if (!inline_val) {
            if (opt.compare(0, 2, "--") != 0) fail("unexpected argument '" + opt + "'");
            if (!known_option(opt)) fail("unknown option '" + opt + "'");
            if (i + 1 >= argc) fail("missing value for " + opt);
            // The next argument is taken whatever it looks like: "--dir --exp" makes "--exp" the
            // directory.
            val = argv[++i];
        }
        // Only the "--name=value" form can fail here, as known_option has already screened the
        // other.
        if (!run_option(r, opt, val, &have_gen)) fail("unknown option '" + opt + "'");
    }
    // Needs its own flag because the run starts out with a valid generation, legacy, which cannot
    // be told from a chosen one.
    if (!have_gen) fail("--generation is required");
    if (r.dir.empty()) fail("--dir is required");
    return r;
}

}  // namespace velk_test
