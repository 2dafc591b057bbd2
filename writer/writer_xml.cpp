// The XML channel description of a file: one <channel> per dictionary
// channel with --descriptions, an empty <channels/> document otherwise.
#include <sstream>

#include "writer_internal.h"

namespace velk_test {

namespace {

// Builds a new string character by character, so the '&' of an inserted entity is not escaped
// again. Apostrophes may stay, because describe puts attribute values in double quotes.
std::string escaped(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch; break;
        }
    }
    return out;
}

// Needs a resolved spec: type, event type and member count are written as they stand. The name is
// the only free text, so it alone is escaped. The count covers the events of this file, not of the
// whole run.
void describe(std::ostringstream& x, const file_channel& c, size_t key, generation g) {
    const channel_spec& s = c.spec;
    const std::string name = escaped(s.name);
    x << "  <channel stream=\"0\" ev_type=\"" << s.evtype << "\" count=\"" << c.events.size() << "\" dtype=\""
      << s.type << "\" db_key=\"" << key << "\" prop_name=\"" << name << "\" daq_name=\"" << name
      << "\" prop_desc=\"test channel " << name << "\" units=\"V\" max_size=\"" << payload_size(s, g)
      << "\" sb_name=\"daqsrv" << s.evtype << "\" set_point=\"0\" subsystem=\"test\">\n";
    x << "    <bit bit=\"0\" name=\"VALID\" desc=\"reading valid\"/>\n";
    // One entry per member: two members give dim 0 and 1, named M0 and M1.
    for (int m = 0; m < s.members; ++m)
        x << "    <dim dim=\"" << m << "\" name=\"M" << m << "\" desc=\"member " << m << "\" units=\"V\">\n"
          << "      <stat stat=\"0\" name=\"MEAN\" desc=\"mean\" units=\"V\"/>\n"
          << "    </dim>\n";
    x << "  </channel>\n";
}

}  // namespace

std::string description_xml(const run_spec& run, const std::vector<file_channel>& chans) {
    if (!run.descriptions) return "<channels/>\n";
    std::ostringstream x;
    x << "<channels>\n";
    // Keys start at 1 and follow the order of chans, so the first channel gets db_key 1.
    for (size_t c = 0; c < chans.size(); ++c) describe(x, chans[c], c + 1, run.gen);
    x << "</channels>\n";
    return x.str();
}

}  // namespace velk_test
