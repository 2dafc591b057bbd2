// velkdaq._velkdaq.parse_channel: the reader's own reading of a channel
// request text, so that a text means the same in Python as in add_channel.
#include <pybind11/pybind11.h>

#include "channel_text.h"
#include "module_parts.h"
#include "status_error.h"
#include "velk_daq_reader_records.h"
#include "velk_generation.h"

namespace velk_py {

namespace {

// add_channel's limits for generation G: its name field, and nicknames
// kept everywhere but in legacy files.
template <class G>
py::tuple parse_for(const std::string& text) {
    velk_chan_text::parsed p;
    constexpr size_t name_max = sizeof(typename G::chan_param{}.name) - 1;
    if (text.empty() || !velk_chan_text::parse_request(text.c_str(), !G::is_legacy, name_max, &p))
        raise_status(VELK_DAQ_READER_INV_PARAM, "bad channel text '" + text + "'");
    return py::make_tuple(p.name, p.subchan, p.nname);
}

}  // namespace

void bind_channel_text(py::module_& m) {
    m.def(
        "parse_channel",
        [](const std::string& text, const std::string& generation) {
            if (generation == "legacy") return parse_for<velk_gen_legacy>(text);
            if (generation == "2010") return parse_for<velk_gen_2010>(text);
            if (generation == "2024") return parse_for<velk_gen_2024>(text);
            raise_status(VELK_DAQ_READER_INV_PARAM, "generation must be \"legacy\", \"2010\" or \"2024\", not \"" +
                                                         generation + "\"");
        },
        py::arg("text"), py::arg("generation") = "2024",
        "(name, subchannel, nickname) as the reader's add_channel reads the text.");
}

}  // namespace velk_py
