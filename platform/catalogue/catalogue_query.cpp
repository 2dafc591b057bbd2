// The run catalogue's queries: files of a period, files of runs, the span of
// a run. Each call opens the catalogue read-only, reads every row it needs
// and hands out the answer only when the whole query succeeded.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue_answer.h"
#include "catalogue_db.h"

namespace {

using velk_catalogue::status_of;

// One file of an answer, with the key it is ordered by.
struct hit {
    int64_t key;
    std::string path;
};

// directory/name; the root directory keeps its single "/".
std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool by_key(const hit& a, const hit& b) { return a.key != b.key ? a.key < b.key : a.path < b.path; }

// The generations a mode asks for; empty for an unknown mode.
std::vector<int> generations_of(int mode) {
    if (mode == 1) return {velk_catalogue::gen_legacy, velk_catalogue::gen_2010};
    if (mode == 3) return {velk_catalogue::gen_2024};
    return {};
}

// A query session: the connection, the failure text, the collected files.
struct session {
    velk_sql::connection db;
    std::string why;

    int fail(int rc, const char* what) {
        why = db.error(what);
        return status_of(rc);
    }
    // Prepares `sql` and binds the experiment as ?1 and `ints` as ?2, ?3, ...
    int prepare(velk_sql::statement& st, const char* sql, const std::string& exp) {
        int rc = st.prepare(db, sql);
        if (rc == SQLITE_OK) rc = st.bind(1, exp);
        return rc == SQLITE_OK ? 0 : fail(rc, "preparing a query");
    }
    int bind(velk_sql::statement& st, std::initializer_list<int64_t> ints) {
        int i = 2, rc = SQLITE_OK;
        for (int64_t v : ints)
            if (rc == SQLITE_OK) rc = st.bind(i++, v);
        return rc == SQLITE_OK ? 0 : fail(rc, "binding a query");
    }
    // Runs an aggregate query with the experiment and `ints` bound; 0 with
    // `st` standing on its one row.
    int one_row(velk_sql::statement& st, const char* sql, const std::string& exp, std::initializer_list<int64_t> ints,
                const char* what) {
        int r = prepare(st, sql, exp);
        if (r == 0) r = bind(st, ints);
        if (r != 0) return r;
        const int rc = st.step();
        return rc == SQLITE_ROW ? 0 : fail(rc, what);
    }
    // Steps to the end, appending (column 0, directory/name of columns 1
    // and 2) of every row; anything but ROW and DONE fails the query.
    int collect(velk_sql::statement& st, std::vector<hit>* out) {
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) out->push_back({st.int_at(0), join(st.text_at(1), st.text_at(2))});
        st.reset();
        return rc == SQLITE_DONE ? 0 : fail(rc, "reading the catalogue");
    }
};

bool valid_names(const char* exp, const char* cdir) {
    return exp != nullptr && exp[0] != '\0' && cdir != nullptr && cdir[0] != '\0';
}

// Opens the catalogue after checking the arguments every query has.
int begin_query(session& s, const char* exp, const char* cdir, int mode) {
    if (!valid_names(exp, cdir) || generations_of(mode).empty()) {
        s.why = "run catalogue: no experiment, no catalogue directory or an unknown mode";
        return VELK_CATALOGUE_INV_PARAM;
    }
    return velk_catalogue::open_for_query(cdir, s.db, &s.why);
}

// Appends one record with the files (when there are any) and describes it.
int answer(int status, session& s, std::vector<hit>& hits, std::vector<velk_root_xml_files*>& out,
           std::string& description, const char* exp) {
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
    description = s.db.path() + ": " + std::to_string(names.size()) + " files of " + exp;
    return 0;
}

// The longest span (last - first second) of a file of the generation; the
// period query looks that far back for files that began before the window.
int longest_span(session& s, const std::string& exp, int gen, int64_t* span) {
    velk_sql::statement st;
    const int r = s.one_row(st,
                            "SELECT max(last_second - first_second) FROM daq_file"
                            " WHERE experiment = ?1 AND generation = ?2",
                            exp, {gen}, "reading the longest file span");
    if (r != 0) return r;
    *span = st.null_at(0) ? 0 : std::max<int64_t>(0, st.int_at(0));
    return 0;
}

int period_hits(session& s, const std::string& exp, int gen, int64_t start, int64_t stop, std::vector<hit>* out) {
    int64_t span = 0;
    int r = longest_span(s, exp, gen, &span);
    if (r != 0) return r;
    velk_sql::statement st;
    r = s.prepare(st,
                  "SELECT first_second, directory, name FROM daq_file WHERE experiment = ?1 AND generation = ?2"
                  " AND first_second BETWEEN ?3 AND ?4 AND last_second >= ?5",
                  exp);
    // A file without event times (last second 0) covers no window.
    if (r == 0) r = s.bind(st, {gen, std::max<int64_t>(0, start - span), stop, std::max<int64_t>(1, start)});
    return r != 0 ? r : s.collect(st, out);
}

}  // namespace

int get_files_for_period(uint32_t start, uint32_t stop, std::vector<velk_root_xml_files*>& out,
                         std::string& description, const char* exp, const char* cdir, int mode) {
    session s;
    std::vector<hit> hits;
    int r = begin_query(s, exp, cdir, mode);
    const int64_t last = stop != 0 ? stop : static_cast<int64_t>(time(nullptr));
    for (int gen : generations_of(mode))
        if (r == 0 && start <= last) r = period_hits(s, exp, gen, start, last, &hits);
    std::sort(hits.begin(), hits.end(), by_key);
    return answer(r, s, hits, out, description, exp != nullptr ? exp : "");
}

int get_files_for_runs(const std::vector<int*>& runs, std::vector<velk_root_xml_files*>& out,
                       std::string& description, const char* exp, const char* cdir, int mode) {
    session s;
    std::vector<hit> hits;
    int r = begin_query(s, exp, cdir, mode);
    if (r == 0 && std::find(runs.begin(), runs.end(), nullptr) != runs.end()) {
        s.why = "run catalogue: a null run number";
        r = VELK_CATALOGUE_INV_PARAM;
    }
    velk_sql::statement st;
    if (r == 0)
        r = s.prepare(st,
                      "SELECT file_number, directory, name FROM daq_file"
                      " WHERE experiment = ?1 AND run = ?2 AND generation = ?3",
                      exp);
    for (size_t i = 0; r == 0 && i < runs.size(); ++i) {
        std::vector<hit> run_hits;
        for (int gen : generations_of(mode)) {
            if (r == 0) r = s.bind(st, {*runs[i], gen});
            if (r == 0) r = s.collect(st, &run_hits);
        }
        std::sort(run_hits.begin(), run_hits.end(), by_key);
        hits.insert(hits.end(), run_hits.begin(), run_hits.end());
    }
    return answer(r, s, hits, out, description, exp != nullptr ? exp : "");
}

int get_time_for_run(int run, uint32_t* start, uint32_t* stop, const char* exp, const char* cdir) {
    if (start == nullptr || stop == nullptr) return VELK_CATALOGUE_INV_PARAM;
    session s;
    int r = begin_query(s, exp, cdir, 1);
    velk_sql::statement st;
    if (r == 0)
        r = s.one_row(st,
                      "SELECT min(nullif(first_second, 0)), max(nullif(last_second, 0)) FROM daq_file"
                      " WHERE experiment = ?1 AND run = ?2",
                      exp, {run}, "reading a run's span");
    if (r != 0) return r;
    if (st.null_at(0) || st.null_at(1)) return VELK_CATALOGUE_NOT_FOUND;
    *start = static_cast<uint32_t>(st.int_at(0));
    *stop = static_cast<uint32_t>(st.int_at(1));
    return 0;
}
