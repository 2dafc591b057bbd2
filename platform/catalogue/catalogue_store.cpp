// Writing the run catalogue.
#include "catalogue_store.h"

#include "catalogue_db.h"

namespace {

// The table's UNIQUE (directory, name) makes REPLACE drop a file's earlier row, so putting the
// same file twice leaves one row with the newer values.
const char* const insert_sql =
    "INSERT OR REPLACE INTO daq_file (experiment, stream, run, file_number, generation, first_second,"
    " last_second, size, mtime_ns, directory, name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
const char* const delete_sql = "DELETE FROM daq_file WHERE directory = ?1 AND name = ?2";
// The unary "+" keeps the planner on the (directory, name) index.
const char* const known_sql =
    "SELECT name, size, mtime_ns FROM daq_file WHERE directory = ?1 AND +experiment = ?2"
    " AND (?3 = '' OR +stream = ?3)";

}  // namespace

// Members are destroyed in reverse order, so both statements go before the connection they were
// prepared on; keep db declared first.
struct velk_catalogue_store::impl {
    velk_sql::connection db;
    velk_sql::statement insert, erase;
    // Set only once the schema is checked and both statements are prepared.
    bool open = false;
    // True from a successful begin() until commit() returns, whether that succeeds or fails.
    bool in_update = false;
    std::string error;

    // Every call but open() needs an open catalogue.
    int closed() {
        error = "the catalogue is not open";
        return VELK_CATALOGUE_INV_PARAM;
    }
    int fail(int rc, const char* what) {
        error = db.error(what);
        return velk_catalogue::status_of(rc);
    }
    // A statement's single step; anything but DONE fails.
    int run(velk_sql::statement& st, const char* what) {
        const int rc = st.step();
        // Reset on success and failure alike, since the next put() or remove() binds this same
        // statement again.
        st.reset();
        return rc == SQLITE_DONE ? 0 : fail(rc, what);
    }
};

velk_catalogue_store::velk_catalogue_store() : p_(new impl) {}

// An update that was begun but never committed is undone here, so leaving early on an error keeps
// the catalogue as it was before begin().
velk_catalogue_store::~velk_catalogue_store() {
    if (p_->in_update) p_->db.exec("ROLLBACK");
}

const std::string& velk_catalogue_store::error() const { return p_->error; }

int velk_catalogue_store::open(const char* cdir) {
    // A store stays with its first directory: once open, a further call returns 0 without looking
    // at cdir.
    if (p_->open) return 0;
    if (cdir == nullptr || cdir[0] == '\0') {
        p_->error = "no catalogue directory";
        return VELK_CATALOGUE_INV_PARAM;
    }
    const int s = velk_catalogue::open_for_update(cdir, p_->db, &p_->error);
    if (s != 0) return s;
    // Preparing needs the daq_file table, so it has to follow open_for_update(), which creates the
    // schema in a new database.
    int rc = p_->insert.prepare(p_->db, insert_sql);
    if (rc == SQLITE_OK) rc = p_->erase.prepare(p_->db, delete_sql);
    if (rc != SQLITE_OK) return p_->fail(rc, "preparing the update statements");
    p_->open = true;
    return 0;
}

int velk_catalogue_store::known_files(const std::string& experiment, const std::string& stream,
                                      const std::string& directory,
                                      std::map<std::string, velk_catalogue_stamp>* out) {
    if (!p_->open) return p_->closed();
    velk_sql::statement st;
    int rc = st.prepare(p_->db, known_sql);
    if (rc == SQLITE_OK) rc = st.bind(1, directory);
    if (rc == SQLITE_OK) rc = st.bind(2, experiment);
    if (rc == SQLITE_OK) rc = st.bind(3, stream);
    if (rc != SQLITE_OK) return p_->fail(rc, "reading the known files");
    // Rows gather in a local map and are swapped into *out after the last one, so a failed read
    // leaves the caller's map untouched.
    std::map<std::string, velk_catalogue_stamp> found;
    while ((rc = st.step()) == SQLITE_ROW)
        found[st.text_at(0)] = {static_cast<uint64_t>(st.int_at(1)), st.int_at(2)};
    if (rc != SQLITE_DONE) return p_->fail(rc, "reading the known files");
    out->swap(found);
    return 0;
}

// put() and remove() do not require begin(); without it SQLite commits each of them separately.
int velk_catalogue_store::begin() {
    if (!p_->open) return p_->closed();
    // IMMEDIATE: take the write lock now (waiting up to the busy timeout),
    // not halfway through the update.
    const int rc = p_->db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return p_->fail(rc, "starting the update");
    // Set only after BEGIN succeeded, so the destructor does not roll back a transaction that
    // never started.
    p_->in_update = true;
    return 0;
}

int velk_catalogue_store::put(const velk_catalogue_entry& e) {
    if (!p_->open) return p_->closed();
    velk_sql::statement& st = p_->insert;
    // The order must follow insert_sql: the loop binds ints[i] to ?(3 + i), so run lands on ?3 and
    // mtime_ns, at index 6, on ?9.
    const int64_t ints[] = {e.run, e.file_number, e.generation, e.first_second, e.last_second,
                            static_cast<int64_t>(e.size), e.mtime_ns};
    int rc = st.bind(1, e.experiment);
    if (rc == SQLITE_OK) rc = st.bind(2, e.stream);
    for (int i = 0; i < 7 && rc == SQLITE_OK; ++i) rc = st.bind(3 + i, ints[i]);
    if (rc == SQLITE_OK) rc = st.bind(10, e.directory);
    if (rc == SQLITE_OK) rc = st.bind(11, e.name);
    if (rc != SQLITE_OK) {
        // A reset keeps earlier bindings, but each put() binds all eleven parameters before it
        // steps, so no value of a previous file reaches a row.
        st.reset();
        return p_->fail(rc, "binding a file's row");
    }
    return p_->run(st, "writing a file's row");
}

// Removing a file that has no row succeeds, because a DELETE that matches nothing still ends with
// SQLITE_DONE.
int velk_catalogue_store::remove(const std::string& directory, const std::string& name) {
    if (!p_->open) return p_->closed();
    velk_sql::statement& st = p_->erase;
    int rc = st.bind(1, directory);
    if (rc == SQLITE_OK) rc = st.bind(2, name);
    if (rc != SQLITE_OK) {
        st.reset();
        return p_->fail(rc, "binding a file to remove");
    }
    return p_->run(st, "removing a file's row");
}

int velk_catalogue_store::commit() {
    if (!p_->open) return p_->closed();
    const int rc = p_->db.exec("COMMIT");
    if (rc != SQLITE_OK) {
        // Records the failure before ROLLBACK runs on the same connection and can replace its last
        // error.
        const int s = p_->fail(rc, "committing the update");
        // SQLite keeps the transaction open when COMMIT fails as busy; without the rollback the
        // next begin() would fail inside it. The update's changes are lost and must be put again.
        p_->db.exec("ROLLBACK");
        p_->in_update = false;
        return s;
    }
    p_->in_update = false;
    return 0;
}
