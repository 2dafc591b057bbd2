#include "message_bridge.h"

#include <pybind11/stl.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "velk_message.h"

namespace velk_py {

namespace {

struct queued_line {
    int level;
    int stream;
    std::string text;
};

// Never destroyed: a decoding thread may still write while the process
// exits.
struct line_queue {
    std::mutex mx;
    std::vector<queued_line> lines;  // guarded by mx
    std::atomic<bool> any{false};    // set with the lines; read unlocked as a hint
};
line_queue& the_queue() {
    static line_queue* q = new line_queue;
    return *q;
}

// Called by any thread of the library. Only a failure to allocate can stop
// a line here; the sink must not throw, so the line then goes to its stream.
void queue_line(void*, int level, int stream, const char* line, size_t length) {
    line_queue& q = the_queue();
    try {
        std::lock_guard<std::mutex> l(q.mx);
        q.lines.push_back({level, stream, std::string(line, length)});
        q.any = true;
    } catch (...) {
        std::FILE* out = stream == VELK_MSG_STDOUT ? stdout : stderr;
        std::fwrite(line, 1, length, out);
        std::fputc('\n', out);
    }
}

std::vector<queued_line> take_queue() {
    line_queue& q = the_queue();
    std::lock_guard<std::mutex> l(q.mx);
    std::vector<queued_line> out;
    out.swap(q.lines);
    q.any = false;
    return out;
}

}  // namespace

gil_released::~gil_released() {
    released_.reset();
    if (the_queue().any) forward_messages();
}

void forward_messages() {
    std::vector<queued_line> lines = take_queue();
    if (lines.empty()) return;
    try {
        py::list batch;
        for (queued_line& q : lines) batch.append(py::make_tuple(q.level, q.stream, py::str(q.text)));
        py::module_::import("velkdaq._log").attr("emit")(batch);
    } catch (py::error_already_set& e) {
        // A failing logging handler must not turn a read into an error.
        e.discard_as_unraisable("velkdaq: forwarding the library's messages to logging");
    }
}

void bind_messages(py::module_& m) {
    m.def(
        "install_message_sink",
        [](bool on) {
            py::gil_scoped_release unlocked;  // waits until no call of the previous sink runs
            velk_set_message_sink(on ? &queue_line : nullptr, nullptr);
        },
        py::arg("on") = true,
        "Queues the library's messages for velkdaq._log (on) or restores the default streams (off).");
    m.def("forward_messages", &forward_messages, "Hands the queued lines to velkdaq._log.emit now.");
}

}  // namespace velk_py
