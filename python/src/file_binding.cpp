// velkdaq._velkdaq.File: one file of any generation, tried in the order
// 2024, 2010, legacy (the older trailers have less to check, so the newest
// format is asked first).
#include <sys/stat.h>

#include <memory>
#include <variant>

#include "file_handle.h"
#include "message_bridge.h"
#include "module_parts.h"
#include "status_error.h"
#include "velk_daq_reader_records.h"

namespace velk_py {

namespace {

using any_file = std::variant<std::unique_ptr<file_handle<velk_gen_2024>>, std::unique_ptr<file_handle<velk_gen_2010>>,
                              std::unique_ptr<file_handle<velk_gen_legacy>>>;

// Returns a string literal, which outlives any object, so generation_ can hold the bare pointer.
template <class G>
const char* generation_name() {
    return G::is_2024 ? "2024" : G::is_2010 ? "2010" : "legacy";
}

// The constructor throws when no generation loads, so the methods can visit handle_ without a null
// check. close() empties the handle but leaves it in the variant: closed() can still ask it, and a
// later read gets the handle's own NOT_INIT error.
class file_object {
public:
    explicit file_object(const std::string& path);
    const std::string& path() const { return path_; }
    const char* generation() const { return generation_; }
    py::list channels();
    py::dict events();
    py::dict read_channel(const std::string& name, int sub, const entry_range& range);
    void close();
    bool closed();

private:
    template <class G>
    bool try_load(std::string* failures);

    std::string path_;
    const char* generation_ = "";
    any_file handle_;
};

// Runs with the GIL released, so it must touch no Python object. handle_ and generation_ are set
// together and only on success; a failure adds its code to the text, so codes 3, 5 and 5 would
// give "2024: 3, 2010: 5, legacy: 5".
template <class G>
bool file_object::try_load(std::string* failures) {
    auto h = std::make_unique<file_handle<G>>();
    const int rc = h->load(path_);
    if (rc == 0) {
        handle_ = std::move(h);
        generation_ = generation_name<G>();
        return true;
    }
    *failures += std::string(failures->empty() ? "" : ", ") + generation_name<G>() + ": " + std::to_string(rc);
    return false;
}

file_object::file_object(const std::string& path) : path_(path) {
    struct stat st;
    // Tested before any load, so that a missing path is reported as not found rather than as a bad
    // format.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        raise_status(VELK_DAQ_READER_FILES_NOT_FOUND, "no such file: '" + path + "'");
    std::string failures;
    bool ok;
    {
        gil_released unlocked;
        ok = try_load<velk_gen_2024>(&failures) || try_load<velk_gen_2010>(&failures) ||
             try_load<velk_gen_legacy>(&failures);
    }
    if (!ok)
        raise_status(VELK_DAQ_READER_BAD_FILE_FORMAT,
                     "'" + path + "' is not a DAQ file of any generation (table set results " + failures + ")");
}

// Needs the GIL. For a channel the XML description does not name, described is False, the
// description, units, server and subsystem are empty, bits and dims are empty lists, and type
// comes from the type mask alone.
py::dict info_dict(channel_info&& c) {
    py::list bits, dims;
    for (const bit_info& b : c.bits) bits.append(py::make_tuple(b.bit, b.name, b.description));
    for (const dim_info& d : c.dims) dims.append(py::make_tuple(d.dim, d.name, d.description, d.units));
    py::dict d;
    d["name"] = c.name;
    d["key"] = c.key;
    d["type"] = c.type;
    d["members"] = c.members;
    d["count"] = c.count;
    d["event_mask"] = c.event_mask;
    d["type_mask"] = c.type_mask;
    d["described"] = c.described;
    d["description"] = c.description;
    d["units"] = c.units;
    d["server"] = c.server;
    d["subsystem"] = c.subsystem;
    d["max_size"] = c.max_size;
    d["bits"] = bits;
    d["dims"] = dims;
    return d;
}

// Collects plain records first and makes Python objects only once the inner block has taken the
// GIL back; events() and read_channel() are split the same way.
py::list file_object::channels() {
    std::vector<channel_info> infos;
    {
        gil_released unlocked;  // a read on another thread may hold the handle
        infos = std::visit([](auto& h) { return h->channels(); }, handle_);
    }
    py::list out;
    for (channel_info& c : infos) out.append(info_dict(std::move(c)));
    return out;
}

// The three arrays run in parallel, sorted by event number and then type, so a number indexed
// under two types appears twice.
py::dict file_object::events() {
    event_list ev;
    {
        gil_released unlocked;
        ev = std::visit([](auto& h) { return h->events(); }, handle_);
    }
    py::dict d;
    d["number"] = to_numpy(std::move(ev.numbers));
    d["time"] = to_numpy(std::move(ev.times));
    d["type"] = to_numpy(std::move(ev.types));
    return d;
}

py::dict file_object::read_channel(const std::string& name, int sub, const entry_range& range) {
    channel_values v;
    {
        gil_released unlocked;
        v = std::visit([&](auto& h) { return h->read_channel(name, sub, range); }, handle_);
    }
    return values_dict(std::move(v));
}

void file_object::close() {
    // A read may hold the handle's mutex for long, and waiting for it with the GIL held would
    // stall the other Python threads. A second close finds nothing loaded and does nothing.
    gil_released unlocked;
    std::visit([](auto& h) { h->close(); }, handle_);
}

bool file_object::closed() {
    gil_released unlocked;
    return !std::visit([](auto& h) { return h->is_open(); }, handle_);
}

}  // namespace

// Callers must look at "records" first: when true there are "columns" and "counts" but no "data".
// Otherwise "data" is one array if the values are stacked, or else a list of arrays, and "axis" is
// present only for stacked values that have one.
py::dict values_dict(channel_values&& v) {
    py::dict d;
    d["number"] = to_numpy(std::move(v.numbers));
    d["time"] = to_numpy(std::move(v.times));
    d["records"] = v.records;
    if (v.records) {
        d["columns"] = to_numpy(std::move(v.columns));
        d["counts"] = to_numpy(std::move(v.counts));
    } else if (v.stacked) {
        d["data"] = to_numpy(std::move(v.data));
        if (v.has_axis) d["axis"] = py::make_tuple(v.axis_start, v.axis_inc);
    } else {
        py::list each;
        for (raw_array& a : v.each) each.append(to_numpy(std::move(a)));
        d["data"] = each;
    }
    return d;
}

void bind_file(py::module_& m) {
    py::class_<file_object>(m, "File", "One DAQ file, opened with the table set of its generation.")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("path", &file_object::path)
        .def_property_readonly("generation", &file_object::generation)
        .def("channels", &file_object::channels, "Dictionary entries and descriptions of the channels.")
        .def("events", &file_object::events, "Event numbers, times and types of the event index table.")
        .def(
            "read_channel",
            [](file_object& self, const std::string& name, int sub, int64_t entry_start, int64_t entry_stop,
               int64_t start_us, int64_t stop_us) {
                // The braces fill entry_range by position, so the order must follow its fields.
                // Entries 10 to 20 mean positions 10 through 19; an entry outside the time window
                // still uses up its position, so fewer than ten may come back.
                return self.read_channel(name, sub, entry_range{entry_start, entry_stop, start_us, stop_us});
            },
            py::arg("name"), py::arg("subchannel") = -1, py::arg("entry_start") = 0,
            py::arg("entry_stop") = INT64_MAX, py::arg("start_us") = INT64_MIN, py::arg("stop_us") = INT64_MAX,
            "The events of one channel within entries [entry_start, entry_stop) and times [start_us, stop_us], decoded.")
        .def("close", &file_object::close)
        .def_property_readonly("closed", &file_object::closed);
}

}  // namespace velk_py
