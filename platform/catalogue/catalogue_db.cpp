// The run catalogue's database file, schema and version check.
#include "catalogue_db.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

// Indexes added to version 1 since it was first written. Readers do not
// need them to be right (a catalogue without them answers the same, more
// slowly), so they are no new version: an update adds those missing.
const char* const indexes_since_v1 = R"sql(
CREATE INDEX IF NOT EXISTS daq_file_stream_period ON daq_file (experiment, stream, generation, first_second);
)sql";

// Steps `sql` to its first row; SQLITE_OK with `st` standing on it, or the
// failing code (a statement without rows fails with SQLITE_DONE).
int first_row(const velk_sql::connection& db, const char* sql, velk_sql::statement& st) {
    int rc = st.prepare(db, sql);
    if (rc == SQLITE_OK) rc = st.step();
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// The value of an integer pragma, or a failing SQLite code in *rc.
int64_t pragma_int(const velk_sql::connection& db, const char* sql, int* rc) {
    velk_sql::statement st;
    *rc = first_row(db, sql, st);
    return *rc == SQLITE_OK ? st.int_at(0) : 0;
}

// What a reader can do about a catalogue it would have to write to read.
const char* remedy(int rc) {
    switch (rc) {
    case SQLITE_READONLY_DIRECTORY:
        return " (a catalogue in WAL mode, whose companion files this user may not create: the next update leaves WAL"
               " mode)";
    case SQLITE_READONLY_ROLLBACK:
        return " (an update that did not finish left a journal that only a writer can roll back: the next update does)";
    default: return "";
    }
}

velk_catalogue_status failed(const velk_sql::connection& db, int rc, const char* what, std::string* why) {
    *why = db.error(what) + remedy(rc);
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

// A rollback journal, not WAL: a reader then needs nothing but read access
// to the database file and never creates, changes or owns a companion file
// (docs/catalogue.md says why). Leaving WAL mode, as a catalogue of an
// earlier builder is, needs the database to itself for a moment.
velk_catalogue_status use_rollback_journal(velk_sql::connection& db, std::string* why) {
    velk_sql::statement st;
    const int rc = first_row(db, "PRAGMA journal_mode = DELETE", st);
    if (rc != SQLITE_OK) return failed(db, rc, "choosing the rollback journal", why);
    if (st.text_at(0) == "delete") return VELK_CATALOGUE_OK;
    *why = db.path() + ": cannot leave " + st.text_at(0) + " journal mode while other processes read the catalogue";
    return VELK_CATALOGUE_BUSY;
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
    case SQLITE_AUTH:
    case SQLITE_READONLY: return VELK_CATALOGUE_UNREADABLE;  // e.g. a WAL file or a hot journal it may not write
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
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        const bool absent = err == ENOENT || err == ENOTDIR;
        *why = path + (absent ? ": no catalogue" : std::string(": cannot reach the catalogue: ") + std::strerror(err));
        return absent ? VELK_CATALOGUE_MISSING : VELK_CATALOGUE_UNREADABLE;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = path + ": not a regular file";
        return VELK_CATALOGUE_UNREADABLE;
    }
    int rc = db.open(path, true, false, query_busy_ms);
    if (rc != SQLITE_OK) return failed(db, rc, "cannot open the catalogue", why);
    // One read transaction for the whole query: every statement sees the
    // same committed catalogue. Closing the connection ends it.
    rc = db.exec("BEGIN");
    if (rc != SQLITE_OK) return failed(db, rc, "starting to read", why);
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
    s = use_rollback_journal(db, why);
    if (s != VELK_CATALOGUE_OK) return s;
    // A large cache keeps an update's pages in memory until its commit, so
    // readers are locked out only while the commit writes.
    rc = db.exec("PRAGMA cache_size = -65536");
    if (rc == SQLITE_OK) rc = db.exec(indexes_since_v1);
    return rc == SQLITE_OK ? VELK_CATALOGUE_OK : failed(db, rc, "adding the indexes", why);
}

}  // namespace velk_catalogue
