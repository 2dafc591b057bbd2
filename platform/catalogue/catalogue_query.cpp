// The run catalogue's queries: files of a period, files of runs, the span of
// a run. Each call opens the catalogue read-only, reads every row it needs
// in one read transaction and hands out the answer only when the whole
// query succeeded.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue_answer.h"
#include "catalogue_session.h"
#include "daq_file_name.h"

namespace {

using velk_catalogue::hit;
using velk_catalogue::session;

// The SQL of a query without and with the stream filter. The filtered text
// binds the stream as ?2, right after the experiment. A file whose name has
// no stream part (stream '') answers every stream.
struct query_text {
    const char* any_stream;
    const char* one_stream;
};

// The period query's range: the stream index serves the filtered text.
const query_text period_sql = {
    "SELECT first_second, directory, name, first_second, last_second FROM daq_file"
    " WHERE experiment = ?1 AND generation = ?2 AND first_second BETWEEN ?3 AND ?4 AND last_second >= ?5",
    "SELECT first_second, directory, name, first_second, last_second FROM daq_file"
    " WHERE experiment = ?1 AND stream IN (?2, '') AND generation = ?3 AND first_second BETWEEN ?4 AND ?5"
    " AND last_second >= ?6",
};

// A run's files: the run index finds them, the stream is a filter over
// that run's files (the unary "+" keeps the planner on the run index).
const query_text run_sql = {
    "SELECT file_number, directory, name, first_second, last_second FROM daq_file"
    " WHERE experiment = ?1 AND run = ?2 AND generation = ?3",
    "SELECT file_number, directory, name, first_second, last_second FROM daq_file"
    " WHERE experiment = ?1 AND +stream IN (?2, '') AND run = ?3 AND generation = ?4",
};

const query_text run_time_sql = {
    "SELECT min(nullif(first_second, 0)), max(nullif(last_second, 0)) FROM daq_file"
    " WHERE experiment = ?1 AND run = ?2",
    "SELECT min(nullif(first_second, 0)), max(nullif(last_second, 0)) FROM daq_file"
    " WHERE experiment = ?1 AND +stream IN (?2, '') AND run = ?3",
};

// The generations a mode asks for; empty for an unknown mode.
std::vector<int> generations_of(int mode) {
    if (mode == 1) return {velk_catalogue::gen_legacy, velk_catalogue::gen_2010};
    if (mode == 3) return {velk_catalogue::gen_2024};
    return {};
}

// Checks the arguments every query has, then opens the catalogue.
int begin_query(session& s, const char* exp, const char* cdir, int mode, const char* stream) {
    const bool named = exp != nullptr && exp[0] != '\0' && cdir != nullptr && cdir[0] != '\0';
    if (!named || generations_of(mode).empty()) {
        s.why = "run catalogue: no experiment, no catalogue directory or an unknown mode";
        return VELK_CATALOGUE_INV_PARAM;
    }
    if (!velk_valid_stream_name(stream)) {
        s.why = "run catalogue: a stream name of more than " + std::to_string(velk_stream_name_max) + " characters";
        return VELK_CATALOGUE_INV_PARAM;
    }
    return s.open(cdir, exp, stream);
}

// Appends one record with the files (when there are any) and describes it.
int answer(int status, session& s, std::vector<hit>& hits, std::vector<velk_root_xml_files*>& out,
           std::string& description) {
    if (status != 0) {
        description = s.why;
        return status;
    }
    std::vector<std::string> names;
    names.reserve(hits.size());
    for (hit& h : hits) names.push_back(std::move(h.path));
    if (!names.empty()) {
        velk_root_xml_files* rec = velk_catalogue::make_record(names);
        if (rec == nullptr) {
            description = "run catalogue: out of memory";
            return VELK_CATALOGUE_DB_ERROR;
        }
        out.push_back(rec);
    }
    description = s.db.path() + ": " + std::to_string(names.size()) + " files of " + s.experiment;
    return 0;
}

// The longest span (last - first second) of a file of the generation, over
// every stream; the period query looks that far back for files that began
// before the window.
int longest_span(session& s, int gen, int64_t* span) {
    velk_catalogue::query q;
    const int r = s.one_row(q,
                            "SELECT max(last_second - first_second) FROM daq_file"
                            " WHERE experiment = ?1 AND generation = ?2",
                            false, {gen}, "reading the longest file span");
    if (r != 0) return r;
    *span = q.st.null_at(0) ? 0 : std::max<int64_t>(0, q.st.int_at(0));
    return 0;
}

int period_hits(session& s, int gen, int64_t start, int64_t stop, std::vector<hit>* out) {
    int64_t span = 0;
    int r = longest_span(s, gen, &span);
    if (r != 0) return r;
    velk_catalogue::query q;
    r = s.prepare(q, s.filtered() ? period_sql.one_stream : period_sql.any_stream, s.filtered());
    // A file without event times (last second 0) covers no window.
    if (r == 0) r = s.bind(q, {gen, std::max<int64_t>(0, start - span), stop, std::max<int64_t>(1, start)});
    return r != 0 ? r : s.collect(q, out);
}

// The record of one run from its files' hits.
velk_catalogue_run run_record(int run, const std::vector<hit>& hits) {
    velk_catalogue_run rec;
    rec.run = run;
    rec.files = hits.size();
    for (const hit& h : hits) {
        rec.last_file_number = std::max(rec.last_file_number, h.key);
        if (h.first_second != 0 && (rec.first_second == 0 || h.first_second < rec.first_second))
            rec.first_second = uint32_t(h.first_second);
        if (h.last_second > rec.last_second) rec.last_second = uint32_t(h.last_second);
    }
    return rec;
}

// The files of each run, run by run, and a record per run.
int run_hits(session& s, const std::vector<int*>& runs, int mode, std::vector<hit>* hits,
             std::vector<velk_catalogue_run>* records) {
    velk_catalogue::query q;
    int r = s.prepare(q, s.filtered() ? run_sql.one_stream : run_sql.any_stream, s.filtered());
    for (size_t i = 0; r == 0 && i < runs.size(); ++i) {
        std::vector<hit> one;
        for (int gen : generations_of(mode)) {
            if (r == 0) r = s.bind(q, {*runs[i], gen});
            if (r == 0) r = s.collect(q, &one);
        }
        std::sort(one.begin(), one.end(), velk_catalogue::by_key);
        records->push_back(run_record(*runs[i], one));
        hits->insert(hits->end(), one.begin(), one.end());
    }
    return r;
}

}  // namespace

int get_files_for_period(uint32_t start, uint32_t stop, std::vector<velk_root_xml_files*>& out,
                         std::string& description, const char* exp, const char* cdir, int mode, const char* stream) {
    session s;
    std::vector<hit> hits;
    int r = begin_query(s, exp, cdir, mode, stream);
    const int64_t last = stop != 0 ? stop : static_cast<int64_t>(time(nullptr));
    for (int gen : generations_of(mode))
        if (r == 0 && start <= last) r = period_hits(s, gen, start, last, &hits);
    std::sort(hits.begin(), hits.end(), velk_catalogue::by_key);
    return answer(r, s, hits, out, description);
}

int get_files_for_period(uint32_t start, uint32_t stop, std::vector<velk_root_xml_files*>& out,
                         std::string& description, const char* exp, const char* cdir, int mode) {
    return get_files_for_period(start, stop, out, description, exp, cdir, mode, nullptr);
}

int get_files_for_runs(const std::vector<int*>& runs, std::vector<velk_root_xml_files*>& out,
                       std::string& description, const char* exp, const char* cdir, int mode, const char* stream,
                       std::vector<velk_catalogue_run>* per_run) {
    session s;
    std::vector<hit> hits;
    std::vector<velk_catalogue_run> records;
    int r = begin_query(s, exp, cdir, mode, stream);
    if (r == 0 && std::find(runs.begin(), runs.end(), nullptr) != runs.end()) {
        s.why = "run catalogue: a null run number";
        r = VELK_CATALOGUE_INV_PARAM;
    }
    if (r == 0) r = run_hits(s, runs, mode, &hits, &records);
    r = answer(r, s, hits, out, description);
    if (r == 0 && per_run != nullptr) per_run->swap(records);
    return r;
}

int get_files_for_runs(const std::vector<int*>& runs, std::vector<velk_root_xml_files*>& out,
                       std::string& description, const char* exp, const char* cdir, int mode) {
    return get_files_for_runs(runs, out, description, exp, cdir, mode, nullptr, nullptr);
}

int get_time_for_run(int run, uint32_t* start, uint32_t* stop, const char* exp, const char* cdir,
                     const char* stream) {
    if (start == nullptr || stop == nullptr) return VELK_CATALOGUE_INV_PARAM;
    session s;
    int r = begin_query(s, exp, cdir, 1, stream);
    velk_catalogue::query q;
    if (r == 0)
        r = s.one_row(q, s.filtered() ? run_time_sql.one_stream : run_time_sql.any_stream, s.filtered(), {run},
                      "reading a run's span");
    if (r != 0) return r;
    if (q.st.null_at(0) || q.st.null_at(1)) return VELK_CATALOGUE_NOT_FOUND;
    *start = static_cast<uint32_t>(q.st.int_at(0));
    *stop = static_cast<uint32_t>(q.st.int_at(1));
    return 0;
}

int get_time_for_run(int run, uint32_t* start, uint32_t* stop, const char* exp, const char* cdir) {
    return get_time_for_run(run, start, stop, exp, cdir, nullptr);
}
