// The run catalogue's database file, schema and version check.
#include "catalogue_db.h"

#include <sys/stat.h>

#include <cstdint>

namespace velk_catalogue {

namespace {

// Version 1. docs/catalogue.md explains each column and index; a change here
// is a new schema_version.
const char* const schema_v1 = R"sql(
CREATE TABLE daq_file (
    experiment   TEXT    NOT NULL,
    stream       TEXT    NOT NULL,
    run          INTEGER NOT NULL,
    file_number  INTEGER NOT NULL,
    generation   INTEGER NOT NULL CHECK (generation IN (0, 2010, 2024)),
    first_second INTEGER NOT NULL,
    last_second  INTEGER NOT NULL,
    size         INTEGER NOT NULL,
    mtime_ns     INTEGER NOT NULL,
    directory    TEXT    NOT NULL,
    name         TEXT    NOT NULL,
    UNIQUE (directory, name)
);
CREATE INDEX daq_file_period ON daq_file (experiment, generation, first_second);
CREATE INDEX daq_file_span ON daq_file (experiment, generation, last_second - first_second);
CREATE INDEX daq_file_run ON daq_file (experiment, run, generation, file_number);
PRAGMA application_id = 1447840579;
PRAGMA user_version = 1;
)sql";
static_assert(application_id == 1447840579 && schema_version == 1, "schema_v1 states both numbers");

// The value of an integer pragma, or a failing SQLite code in *rc.
int64_t pragma_int(const velk_sql::connection& db, const char* sql, int* rc) {
    velk_sql::statement st;
    *rc = st.prepare(db, sql);
    if (*rc != SQLITE_OK) return 0;
    *rc = st.step();
    const int64_t v = *rc == SQLITE_ROW ? st.int_at(0) : 0;
    if (*rc == SQLITE_ROW) *rc = SQLITE_OK;
    return v;
}

velk_catalogue_status failed(const velk_sql::connection& db, int rc, const char* what, std::string* why) {
    *why = db.error(what);
    return status_of(rc);
}

// Compares the stored identity with ours; `empty` is set for a new database.
velk_catalogue_status check_version(const velk_sql::connection& db, std::string* why, bool* empty) {
    int rc = SQLITE_OK;
    const int64_t app = pragma_int(db, "PRAGMA application_id", &rc);
    if (rc != SQLITE_OK) return failed(db, rc, "reading the application id", why);
    const int64_t version = pragma_int(db, "PRAGMA user_version", &rc);
    if (rc != SQLITE_OK) return failed(db, rc, "reading the schema version", why);
    const int64_t objects = pragma_int(db, "SELECT count(*) FROM sqlite_schema", &rc);
    if (rc != SQLITE_OK) return failed(db, rc, "reading the schema", why);
    *empty = app == 0 && version == 0 && objects == 0;
    if (*empty) {
        *why = db.path() + ": empty database, not a run catalogue";
        return VELK_CATALOGUE_BAD_SCHEMA;
    }
    if (app != application_id || version != schema_version) {
        *why = db.path() + ": not a run catalogue of schema version " + std::to_string(schema_version) +
               " (application id " + std::to_string(app) + ", version " + std::to_string(version) + ")";
        return VELK_CATALOGUE_BAD_SCHEMA;
    }
    return VELK_CATALOGUE_OK;
}

}  // namespace

std::string database_path(const char* cdir) {
    std::string p(cdir);
    if (!p.empty() && p.back() != '/') p += '/';
    return p + VELK_CATALOGUE_FILE;
}

velk_catalogue_status status_of(int rc) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return VELK_CATALOGUE_OK;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return VELK_CATALOGUE_MISSING;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return VELK_CATALOGUE_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return VELK_CATALOGUE_DAMAGED;
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: return VELK_CATALOGUE_BAD_SCHEMA;  // e.g. a table the version promised is missing
    default: return VELK_CATALOGUE_DB_ERROR;
    }
}

velk_catalogue_status open_for_query(const char* cdir, velk_sql::connection& db, std::string* why) {
    const std::string path = database_path(cdir);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = path + ": no catalogue";
        return VELK_CATALOGUE_MISSING;
    }
    const int rc = db.open(path, true, false, query_busy_ms);
    if (rc != SQLITE_OK) return failed(db, rc, "cannot open the catalogue", why);
    bool empty = false;
    return check_version(db, why, &empty);
}

// Creates the schema in a new database. A concurrent creator is serialised
// by the immediate transaction; the version is read again inside it.
velk_catalogue_status create_schema(velk_sql::connection& db, std::string* why) {
    int rc = db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return failed(db, rc, "starting the schema transaction", why);
    bool empty = false;
    const velk_catalogue_status again = check_version(db, why, &empty);
    if (!empty) {
        db.exec("ROLLBACK");
        return again;
    }
    rc = db.exec(schema_v1);
    if (rc == SQLITE_OK) rc = db.exec("COMMIT");
    if (rc == SQLITE_OK) return VELK_CATALOGUE_OK;
    const velk_catalogue_status f = failed(db, rc, "creating the schema", why);
    db.exec("ROLLBACK");
    return f;
}

velk_catalogue_status open_for_update(const char* cdir, velk_sql::connection& db, std::string* why) {
    int rc = db.open(database_path(cdir), false, true, update_busy_ms);
    if (rc != SQLITE_OK) return failed(db, rc, "cannot open the catalogue for writing", why);
    // Nothing is changed before the file is known to be ours or new.
    bool empty = false;
    velk_catalogue_status s = check_version(db, why, &empty);
    if (empty) s = create_schema(db, why);
    if (s != VELK_CATALOGUE_OK) return s;
    // WAL: queries keep reading the last committed catalogue while an update
    // writes; the setting stays with the database file.
    rc = db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536");
    return rc == SQLITE_OK ? VELK_CATALOGUE_OK : failed(db, rc, "switching to WAL mode", why);
}

}  // namespace velk_catalogue
