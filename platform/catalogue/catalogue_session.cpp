// A query's session on the run catalogue.
#include "catalogue_session.h"

namespace velk_catalogue {

namespace {

// directory/name; the root directory keeps its single "/".
std::string join(const std::string& dir, const std::string& name) {
    // For example "/a/b" and "f" give "/a/b/f", while "/" and "f" give "/f".
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// The path breaks ties, so files that begin in the same second still come out in a fixed order.
bool by_key(const hit& a, const hit& b) { return a.key != b.key ? a.key < b.key : a.path < b.path; }

int session::open(const char* cdir, const char* exp, const char* stream) {
    experiment = exp;
    stream_ = stream != nullptr ? stream : "";
    return open_for_query(cdir, db, &why);
}

// Returns the catalogue status, not the SQLite code, so callers can pass it straight up.
int session::fail(int rc, const char* what) {
    why = db.error(what);
    return status_of(rc);
}

int session::prepare(query& q, const char* sql, bool with_stream) {
    int rc = q.st.prepare(db, sql);
    if (rc == SQLITE_OK) rc = q.st.bind(1, experiment);
    if (rc == SQLITE_OK && with_stream) rc = q.st.bind(2, stream_);
    // With a stream at ?2 the integers begin at ?3, so a run query binds the run to ?3 and the
    // generation to ?4.
    q.ints_from = with_stream ? 3 : 2;
    return rc == SQLITE_OK ? 0 : fail(rc, "preparing a query");
}

int session::bind(query& q, std::initializer_list<int64_t> ints) {
    int i = q.ints_from, rc = SQLITE_OK;
    for (int64_t v : ints)
        if (rc == SQLITE_OK) rc = q.st.bind(i++, v);
    return rc == SQLITE_OK ? 0 : fail(rc, "binding a query");
}

int session::one_row(query& q, const char* sql, bool with_stream, std::initializer_list<int64_t> ints,
                     const char* what) {
    int r = prepare(q, sql, with_stream);
    if (r == 0) r = bind(q, ints);
    if (r != 0) return r;
    // An aggregate without GROUP BY gives one row even when no file matches, so callers test its
    // columns for null. The statement is not reset, which keeps that row readable.
    const int rc = q.st.step();
    return rc == SQLITE_ROW ? 0 : fail(rc, what);
}

int session::collect(query& q, std::vector<hit>* out) {
    velk_sql::statement& st = q.st;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        out->push_back({st.int_at(0), join(st.text_at(1), st.text_at(2)), st.int_at(3), st.int_at(4)});
    // SQLite refuses to bind a statement that was stepped and not reset; run_hits() binds the same
    // query again for each run and generation.
    st.reset();
    return rc == SQLITE_DONE ? 0 : fail(rc, "reading the catalogue");
}

}  // namespace velk_catalogue
