// SQLite connection and statement owners.
#include "sqlite_handle.h"

#include <cstring>

namespace velk_sql {

connection::~connection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

int connection::open(const std::string& path, bool read_only, bool create, int busy_ms) {
    if (db_ != nullptr) sqlite3_close_v2(db_);  // a handle comes back even from a failed open
    db_ = nullptr;
    path_ = path;
    int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!read_only && create) flags |= SQLITE_OPEN_CREATE;
    // No URI interpretation: the path is taken as a plain file name.
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_extended_result_codes(db_, 1);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db_, busy_ms);
    return rc;
}

int connection::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

std::string connection::error(const char* what) const {
    if (db_ == nullptr) return path_ + ": " + what + ": out of memory";
    std::string msg = path_ + ": " + what + ": " + sqlite3_errmsg(db_);
    // "unable to open database file" alone does not tell a missing
    // permission from a missing directory: the system's reason does.
    const int code = sqlite3_extended_errcode(db_) & 0xff;
    const int err = sqlite3_system_errno(db_);
    if ((code == SQLITE_CANTOPEN || code == SQLITE_IOERR) && err != 0) msg += std::string(" (") + std::strerror(err) + ")";
    return msg;
}

statement::~statement() { sqlite3_finalize(st_); }

int statement::prepare(const connection& c, const char* sql) {
    sqlite3_finalize(st_);
    st_ = nullptr;
    return sqlite3_prepare_v3(c.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
}

int statement::bind(int i, int64_t v) { return sqlite3_bind_int64(st_, i, v); }

int statement::bind(int i, const std::string& v) {
    if (v.size() > static_cast<size_t>(INT32_MAX)) return SQLITE_TOOBIG;
    return sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

int statement::step() { return sqlite3_step(st_); }

void statement::reset() { sqlite3_reset(st_); }

int64_t statement::int_at(int col) const { return sqlite3_column_int64(st_, col); }

bool statement::null_at(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

std::string statement::text_at(int col) const {
    const unsigned char* p = sqlite3_column_text(st_, col);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, col));
}

}  // namespace velk_sql
