// velk_export: the request checked, OUT prepared, the generation chosen,
// then the walk of that generation's reader.
#include <sys/stat.h>

#include <new>
#include <string>

#include "export_plan.h"
#include "export_walk.h"
#include "h5_handle.h"
#include "output_file.h"
#include "velk_daq_browser.h"
#include "reader_setup_impl.h"
#include "velk_daq_reader_records.h"
#include "velk_export.h"
#include "velk_generation.h"

namespace {

using namespace velk_export_detail;

int finish(velk_export_result* res, int status, const std::string& message) {
    res->status = status;
    res->message = message;
    return status;
}

// The generation of the first file a reader of some generation reads, as
// velk_daq_ls tells it; empty when none does.
std::string generation_of_files(const std::vector<std::string>& files, const std::string& data_dir) {
    for (const std::string& f : files) {
        const std::string path = data_dir.empty() || f.find('/') != std::string::npos ? f : data_dir + "/" + f;
        velk_daq_browser b;
        if (b.Init(path.c_str()) != 0 || b.GetNchan() < 0) continue;
        return b.GetReader() != nullptr ? "legacy" : b.GetReader_2010() != nullptr ? "2010" : "2024";
    }
    return std::string();
}

// What a 2024 reader's account says of refusing `file` (a file still being
// written is refused by every generation's reader); empty when it takes the
// file or says nothing.
std::string refusal_of_file(const std::string& file, const std::string& data_dir) {
    velk_daq_reader_t<velk_gen_2024> r;
    if (!data_dir.empty()) r.set_data_dir(data_dir.c_str());
    if (r.add_file(file.c_str(), true) == 0) return std::string();
    return refusal_of(r, file);
}

int export_generation(const std::string& g, const velk_export_request& q, const export_plan& p, output_file& out,
                      bool probing, velk_export_result* res) {
    res->generation = g;
    if (g == "legacy") return export_with<velk_gen_legacy>(q, p, out, probing, res);
    if (g == "2010") return export_with<velk_gen_2010>(q, p, out, probing, res);
    return export_with<velk_gen_2024>(q, p, out, probing, res);
}

int run(const velk_export_request& q, const export_plan& p, output_file& out, velk_export_result* res) {
    if (!q.generation.empty()) return export_generation(q.generation, q, p, out, false, res);
    if (!p.by_request) {
        const std::string g = generation_of_files(p.files, q.data_dir);
        if (g.empty()) {
            const std::string why = refusal_of_file(p.files.front(), q.data_dir);
            if (!why.empty()) {
                res->reader_status = VELK_DAQ_READER_FILES_NOT_FOUND;
                return finish(res, VELK_EXPORT_READ, "file '" + p.files.front() + "': " + why);
            }
            struct stat st;
            res->reader_status = stat(p.files.front().c_str(), &st) == 0 ? VELK_DAQ_READER_BAD_FILE_FORMAT
                                                                         : VELK_DAQ_READER_FILES_NOT_FOUND;
            return finish(res, VELK_EXPORT_READ, "no generation's reader reads " + p.files.front());
        }
        return export_generation(g, q, p, out, false, res);
    }
    // A request names no file: each generation's reader looks for its own,
    // the newest first; the last one's failure is the answer.
    for (const char* g : {"2024", "2010"}) {
        velk_export_result tried;
        const int st = export_generation(g, q, p, out, true, &tried);
        if (st != not_this_generation) return *res = tried, st;
    }
    return export_generation("legacy", q, p, out, false, res);
}

}  // namespace

int velk_export(const velk_export_request& q, velk_export_result* res) {
    *res = velk_export_result{};
    export_plan plan;
    std::string why;
    int status = VELK_EXPORT_OK;
    if (!make_plan(q, &plan, &why, &status)) {
        // The plan reads only the list file.
        if (status == VELK_EXPORT_READ) res->reader_status = VELK_DAQ_READER_FILES_NOT_FOUND;
        return finish(res, status, why);
    }
    for (const planned_channel& c : plan.channels) res->groups.push_back(c.group);
    velk_h5::quiet_errors quiet;
    output_file out;
    if (!out.prepare(q.output, q.overwrite, &why)) return finish(res, VELK_EXPORT_OUTPUT, why);
    std::vector<std::string> groups = res->groups;
    try {
        status = run(q, plan, out, res);
    } catch (const velk_h5::write_error& e) {
        status = finish(res, VELK_EXPORT_WRITE, e.what());
    } catch (const std::bad_alloc&) {
        status = finish(res, VELK_EXPORT_WRITE, "out of memory");
    }
    res->groups = groups;
    return status;
}
