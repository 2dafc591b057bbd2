// velkdaq._velkdaq.export: the C++ exporter (src/export) over a request
// given as a dict; velkdaq.export (velkdaq/_export.py) makes the dict and
// turns the result into exceptions and warnings.
#include <pybind11/stl.h>

#include <chrono>

#include "message_bridge.h"
#include "module_parts.h"
#include "velk_daq_reader_records.h"
#include "velk_export.h"

namespace velk_py {

namespace {

velk_export_request export_request_of(const py::dict& d) {
    velk_export_request q;
    q.output = d["output"].cast<std::string>();
    q.files = d["files"].cast<std::vector<std::string>>();
    q.list_file = d["list_file"].cast<std::string>();
    q.experiment = d["exp"].cast<std::string>();
    q.stream = d["stream"].cast<std::string>();
    q.start_us = d["start_us"].cast<int64_t>();
    q.stop_us = d["stop_us"].cast<int64_t>();
    q.run_first = d["run_first"].cast<int>();
    q.run_last = d["run_last"].cast<int>();
    q.catalogue_dir = d["catalogue"].cast<std::string>();
    q.data_dir = d["data_dir"].cast<std::string>();
    q.channels = d["channels"].cast<std::vector<std::string>>();
    q.synch = d["synch"].cast<int>();
    q.tolerance_us = d["tolerance_us"].cast<int64_t>();
    q.generation = d["generation"].cast<std::string>();
    q.deflate_level = d["deflate_level"].cast<int>();
    q.shuffle = d["shuffle"].cast<bool>();
    q.overwrite = d["overwrite"].cast<bool>();
    q.threads = d["threads"].cast<int>();
    return q;
}

py::dict result_dict(const velk_export_result& r) {
    py::list losses;
    for (const velk_export_loss& l : r.losses) losses.append(py::make_tuple(l.file, l.channel, l.reason, l.count));
    py::dict d;
    d["status"] = r.status;
    d["reader_status"] = r.reader_status;
    d["reader_text"] = velk_daq_reader_status_text(r.reader_status);
    d["message"] = r.message;
    d["events"] = r.events;
    d["bytes"] = r.bytes;
    d["generation"] = r.generation;
    d["files"] = r.files;
    d["groups"] = r.groups;
    d["rows"] = r.rows;
    d["losses"] = losses;
    return d;
}

// Runs the export without the GIL. Every progress report takes it back
// briefly: for `progress` (a callable of the report's figures, or None) and
// for the signals, so that Ctrl-C stops the export; a Python exception
// stops it too and is raised once the export has cleaned up.
py::dict run_export(const py::dict& request, const py::object& progress) {
    velk_export_request q = export_request_of(request);
    std::unique_ptr<py::error_already_set> raised;
    q.progress = [&](const velk_export_progress& p) {
        py::gil_scoped_acquire held;
        try {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (!progress.is_none()) progress(p.events, p.bytes, p.time_us, p.first_us, p.span_us, p.elapsed_s);
            return true;
        } catch (py::error_already_set& e) {
            raised = std::make_unique<py::error_already_set>(std::move(e));
            return false;
        }
    };
    velk_export_result r;
    {
        gil_released unlocked;  // and the library's lines forwarded after
        velk_export(q, &r);
    }
    if (raised) throw std::move(*raised);
    return result_dict(r);
}

}  // namespace

void bind_export(py::module_& m) {
    m.def("export", &run_export, py::arg("request"), py::arg("progress") = py::none(),
          "Exports a request into an HDF5 file; a dict of the result (velkdaq.export raises on failure).");
}

}  // namespace velk_py
