/*
 * Turns each DAQ file of a prepared run into an HDF5 file under peer-hdf5 in the run's directory,
 * one export request per file, and adds up rows and disk bytes as it goes. The first failed export
 * returns at once with error set; after the last one the files are read back, and a failure there
 * sets error too, so callers must check error before using the paths.
 */
#include "peer_export.h"

#include <sys/stat.h>

#include "page_cache.h"
#include "run_measure.h"
#include "velk_export.h"

namespace velk_bench {

namespace {

std::string channel_text(const requested_channel& c) {
    // Name ADC gives ADC:3 for subchan 3 and plain ADC for a negative one.
    return c.subchan >= 0 ? c.name + ":" + std::to_string(c.subchan) : c.name;
}

}  // namespace

exported export_run(const bench_options& o, int level, const prepared_run& run,
                    const std::vector<requested_channel>& req) {
    exported e;
    const std::string dir = run.dir + "/peer-hdf5";
    mkdir(dir.c_str(), 0755);
    stdout_capture quiet;
    for (const std::string& f : run.files) {
        velk_export_request q;
        q.output = dir + "/" + f.substr(f.rfind('/') + 1) + ".h5";
        // One file per request, so each output holds exactly one DAQ file's rows.
        q.files = {f};
        for (const requested_channel& c : req) q.channels.push_back(channel_text(c));
        q.synch = o.synch;
        q.generation = velk_test::generation_name(o.gen);
        q.deflate_level = level;
        q.chunk_rows = 1;
        q.overwrite = true;
        velk_export_result res;
        quiet.begin();
        const int st = velk_export(q, &res);
        quiet.end(nullptr);
        if (st != VELK_EXPORT_OK) return e.error = q.output + ": " + res.message, e;
        for (uint64_t n : res.rows) e.rows += n;
        struct stat sb;
        if (stat(q.output.c_str(), &sb) == 0) e.disk_bytes += uint64_t(sb.st_size);
        e.files.push_back(q.output);
    }
    if (!read_back_from_storage(e.files)) e.error = "cannot read the HDF5 files back";
    return e;
}

}  // namespace velk_bench
