/*
 * Asks the run catalogue for an experiment's files in a time span and traces the question and the
 * result code to the info stream. GetFileList passes the deployment's directory to
 * trace_file_query and returns null whatever the answer.
 */
#include "file_list.h"

#include <string>
#include <vector>

#include "message_stream.h"
#include "run_catalogue.h"
#include "velk_daq_data.h"

namespace velk_facade {

int trace_file_query(const char* dir, const char* exps, int64_t tstart, int64_t tend, const char* cdir) {
    // Null texts are replaced because streaming a null char pointer is undefined.
    velk_msg::cout(velk_msg::info) << "GetFileList: dir " << (dir != nullptr ? dir : "") << " exp "
                                   << (exps != nullptr ? exps : "") << " start " << tstart << " end " << tend
                                   << std::endl;
    if (exps == nullptr) return -1;
    const int raw_format = 1;  // legacy and 2010 files
    velk_msg::cout(velk_msg::info) << "VELK_DAQ_DATA_RAW_FORMAT= " << raw_format << std::endl;
    std::vector<velk_root_xml_files*> found;
    std::string description;
    // The times are cut to 32 bits for the catalogue, though the trace prints them in full.
    const int ret = get_files_for_period(uint32_t(tstart), uint32_t(tend), found, description, exps, cdir, raw_format);
    velk_msg::cout(velk_msg::info) << "ret= " << ret << std::endl;
    release_root_xml_files(found);
    return ret;
}

}  // namespace velk_facade

std::vector<std::string>* GetFileList(const char* dir, const char* exps, int64_t tstart, int64_t tend) {
    velk_facade::trace_file_query(dir, exps, tstart, tend, velk_facade::catalogue_dir);
    return nullptr;
}
