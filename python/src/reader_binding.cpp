// velkdaq._velkdaq.Reader: a started reader over a velkdaq.read request,
// one aligned event per next().
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <variant>

#include "message_bridge.h"
#include "module_parts.h"
#include "reader_handle.h"
#include "window_builder.h"
#include "status_error.h"

namespace velk_py {

namespace {

using any_reader = std::variant<std::shared_ptr<reader_handle<velk_gen_2024>>,
                                std::shared_ptr<reader_handle<velk_gen_2010>>,
                                std::shared_ptr<reader_handle<velk_gen_legacy>>>;

// The handle is shared with every view handed out, so the reader's result
// entries outlive close() as long as a view still points into them.
struct reader_object {
    // Guards the three fields below. Methods that release the GIL do so before locking, so on the
    // way out the mutex is freed before the GIL is taken again. No thread therefore waits for the
    // GIL while holding mx, which lets files() and losses() lock it with the GIL held.
    std::mutex mx;
    any_reader handle;
    // Once set, the pointer in handle is null, so methods must test this under mx before they
    // visit the handle.
    bool closed = false;
    std::unique_ptr<window_builder> window;  // while arrays() collects
};

// The accepted names are the ones File.generation returns, so that value can be passed on
// unchanged. Any other text raises.
any_reader make_reader(const std::string& generation, const read_request& q) {
    if (generation == "2024") return std::make_shared<reader_handle<velk_gen_2024>>(q);
    if (generation == "2010") return std::make_shared<reader_handle<velk_gen_2010>>(q);
    if (generation == "legacy") return std::make_shared<reader_handle<velk_gen_legacy>>(q);
    raise_status(-7, "generation must be \"legacy\", \"2010\" or \"2024\", not \"" + generation + "\"");
}

// Needs the GIL, as it reads Python objects; the result is plain values that the reader can be
// built from without it. Each key must be present: a missing one raises KeyError and a value of
// the wrong type fails its cast.
read_request request_of(const py::dict& d) {
    read_request q;
    q.files = d["files"].cast<std::vector<std::string>>();
    q.channels = d["channels"].cast<std::vector<std::string>>();
    q.keys = d["keys"].cast<std::vector<std::string>>();
    q.synch = d["synch"].cast<int>();
    q.start_us = d["start_us"].cast<int64_t>();
    q.stop_us = d["stop_us"].cast<int64_t>();
    q.tolerance_us = d["tolerance_us"].cast<int64_t>();
    q.step_events = d["step_events"].cast<int64_t>();
    q.step_us = d["step_us"].cast<int64_t>();
    q.by_request = d["by_request"].cast<bool>();
    q.exp = d["exp"].cast<std::string>();
    q.stream = d["stream"].cast<std::string>();
    q.catalogue = d["catalogue"].cast<std::string>();
    q.data_dir = d["data_dir"].cast<std::string>();
    q.run_first = d["run_first"].cast<int>();
    q.run_last = d["run_last"].cast<int>();
    q.ignore_close_time = d["ignore_close_time"].cast<bool>();
    return q;
}

// A copied channel value: numeric layouts into new arrays, records finished.
struct copied_value {
    // Tells which of the two fields below is filled: columns when true, array when false.
    bool records;
    raw_array array;
    std::vector<column> columns;
};

// Makes no Python object, so next_event can run it with the GIL released; to_numpy later hands the
// buffers to numpy without another copy.
copied_value copy_value(const block_value& v) {
    copied_value c{v.records, {}, {}};
    if (v.records) {
        for (const column_builder& b : v.columns) c.columns.push_back(b.finish());
    } else {
        c.array = raw_array::allocate(v.numeric.dtype, v.numeric.shape, v.numeric.bytes());
        v.numeric.copy_to(c.array.data());
    }
    return c;
}

// A read-only array straight into the reader's entry; its base keeps the
// reader alive. 3-byte pixels cannot be viewed and are copied.
py::object view_of(const block_value& v, const std::shared_ptr<void>& keep) {
    const std::string dt = v.numeric.view_dtype();
    if (dt.empty()) return to_numpy(copy_value(v).array);
    // The capsule owns a heap copy of the shared pointer. When numpy drops the array's base, the
    // capsule deletes that copy, and the last one to go destroys the reader.
    auto* holder = new std::shared_ptr<void>(keep);
    py::capsule base(holder, [](void* p) { delete static_cast<std::shared_ptr<void>*>(p); });
    // Passing a base makes pybind11 refer to src in place; without one it would copy the data.
    py::array a(py::dtype(dt), v.numeric.shape, v.numeric.src, base);
    a.attr("setflags")(py::arg("write") = false);
    return std::move(a);
}

// Works in two passes: the first fetches the event and makes the copies with the GIL released, the
// second wraps them as Python objects under the GIL. Record values are copied even when copy is
// false, so only numeric channels can come back as views.
py::object next_event(reader_object& self, bool copy) {
    delivered_event ev;
    std::vector<copied_value> copies;
    std::shared_ptr<void> keep;
    bool more;
    {
        gil_released unlocked;
        std::lock_guard<std::mutex> l(self.mx);
        if (self.closed) raise_status(-4, "the reader is closed");
        more = std::visit([&](auto& h) {
            // Taken under the lock, so that a close() on another thread cannot free the entries
            // before the views are made.
            keep = h;
            return h->next_event(&ev);
        }, self.handle);
        if (more)
            for (const delivered_channel& c : ev.channels)
                if (copy || c.value.records) copies.push_back(copy_value(c.value));
    }
    if (!more) return py::none();
    py::list channels;
    size_t k = 0;
    for (const delivered_channel& c : ev.channels) {
        py::object value;
        if (copy || c.value.records) {
            // copies holds only the copied channels, so k advances under the same condition that
            // filled it. With copy false and channels numeric, records, numeric, it has one
            // element, used by the second channel. The two conditions must change together.
            copied_value& cv = copies[k++];
            value = cv.records ? py::object(to_numpy(std::move(cv.columns))) : py::object(to_numpy(std::move(cv.array)));
        } else {
            value = view_of(c.value, keep);
        }
        channels.append(py::make_tuple(c.index, c.updated, c.value.records, value, c.bytes, c.number));
    }
    return py::make_tuple(ev.number, ev.time_us, channels);
}

// Up to `max_events` more events into the window (begun with the channels'
// expected entries). (events added, bytes delivered, last event time, ended).
py::tuple collect(reader_object& self, size_t max_events, const std::vector<size_t>& reserve, bool prefault) {
    size_t added = 0;
    uint64_t bytes = 0;
    int64_t last_us = 0;
    bool ended = false;
    {
        gil_released unlocked;
        std::lock_guard<std::mutex> l(self.mx);
        if (self.closed) raise_status(-4, "the reader is closed");
        std::visit([&](auto& h) {
            // Only the first call of a window uses reserve and prefault; later calls add to the
            // existing window and ignore both.
            if (!self.window) self.window = std::make_unique<window_builder>(reserve.size(), reserve, prefault);
            delivered_event ev;
            // The limit is tested before the next event is fetched, so reaching it leaves ended
            // false even if nothing remains. With 8 events left and max_events 4, the calls add 4,
            // 4 and 0, and only the third reports the end, with a last time of 0.
            while (added < max_events && !(ended = !h->next_event(&ev))) {
                self.window->add(ev);
                for (const delivered_channel& c : ev.channels) bytes += c.bytes;
                last_us = ev.time_us;
                ++added;
            }
        }, self.handle);
    }
    return py::make_tuple(added, bytes, last_us, ended);
}

py::dict take_window(reader_object& self) {
    window_values w;
    {
        gil_released unlocked;
        std::lock_guard<std::mutex> l(self.mx);
        if (self.window) w = self.window->finish();
        // Dropping the builder makes the next collect() begin a new window with its own reserve
        // and prefault. closed is not tested here, unlike in collect().
        self.window.reset();
    }
    py::list channels;
    for (channel_values& c : w.channels) channels.append(values_dict(std::move(c)));
    py::dict d;
    d["number"] = to_numpy(std::move(w.numbers));
    d["time"] = to_numpy(std::move(w.times));
    d["rows"] = to_numpy(std::move(w.rows));
    d["channels"] = channels;
    return d;
}

}  // namespace

void bind_reader(py::module_& m) {
    py::class_<reader_object>(m, "Reader", "A started reader over one request; next() gives aligned events.")
        .def(py::init([](const std::string& generation, const py::dict& request) {
                 read_request q = request_of(request);
                 auto self = std::make_unique<reader_object>();
                 // Released only after the request is converted, because reading the dict needs
                 // the GIL and building the reader does not.
                 gil_released unlocked;
                 self->handle = make_reader(generation, q);
                 return self;
             }),
             py::arg("generation"), py::arg("request"))
        .def("next", &next_event, py::arg("copy") = true,
             "(number, time_us, [(index, updated, records, value, bytes, entry number)]) or None at the end.")
        .def("files",
             [](reader_object& self) {
                 std::lock_guard<std::mutex> l(self.mx);
                 if (self.closed) raise_status(-4, "the reader is closed");
                 return std::visit([](auto& h) { return h->files(); }, self.handle);
             })
        .def("start",
             [](reader_object& self) {
                 gil_released unlocked;  // loads the first files' tables
                 std::lock_guard<std::mutex> l(self.mx);
                 if (self.closed) raise_status(-4, "the reader is closed");
                 std::visit([](auto& h) { h->start(); }, self.handle);
             })
        .def("collect", &collect, py::arg("max_events"), py::arg("reserve"), py::arg("prefault") = false,
             "Up to max_events more events into the window: (events, bytes, last time_us, ended).")
        .def("take_window", &take_window, "The window collected: number, time, rows, channels.")
        .def("period_us", [](reader_object& self) {
            gil_released unlocked;  // may load a file's tables
            std::lock_guard<std::mutex> l(self.mx);
            if (self.closed) raise_status(-4, "the reader is closed");
            return std::visit([](auto& h) { return h->period_us(); }, self.handle);
        })
        .def("losses",
             [](reader_object& self) {
                 // Filled under the lock and turned into tuples after it is freed, so the mutex is
                 // not held while Python objects are made.
                 std::vector<velk_daq_reader_loss> got;
                 {
                     std::lock_guard<std::mutex> l(self.mx);
                     if (self.closed) raise_status(-4, "the reader is closed");
                     got = std::visit([](auto& h) { return h->losses(); }, self.handle);
                 }
                 py::list out;
                 for (const velk_daq_reader_loss& x : got)
                     out.append(py::make_tuple(velk_daq_reader_loss_kind_text(x.kind), x.file, x.channel, x.reason,
                                               x.code, x.count));
                 return out;
             },
             "The reader's account so far: [(kind, file, channel, reason, code, count)].")
        .def("close", [](reader_object& self) {
            gil_released unlocked;
            std::lock_guard<std::mutex> l(self.mx);
            // The reader is cleaned up when the last view into it dies.
            std::visit([](auto& h) { h.reset(); }, self.handle);
            // Set under the same lock as the reset, so no other method sees a null handle with
            // closed still false. Closing again only resets a null pointer.
            self.closed = true;
        });
}

}  // namespace velk_py
