// Small RAII owners of a SQLite connection and a prepared statement, for the
// run catalogue. Internal to the platform library: SQLite is a private
// dependency and appears in no public header.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace velk_sql {

// One connection; closed in the destructor (statements must be gone first).
class connection {
public:
    connection() = default;
    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    // Opens `path` read-only or read-write (creating it when `create`), with
    // a busy timeout of `busy_ms`. SQLITE_OK or the failing code; error()
    // then says why.
    int open(const std::string& path, bool read_only, bool create, int busy_ms);
    // Runs statements without results (schema, pragmas, transactions).
    int exec(const char* sql);
    // The handle stays owned here: valid until the next open() or the
    // destructor; never closed by the caller.
    sqlite3* get() const { return db_; }
    const std::string& path() const { return path_; }
    // "<path>: <what>: <SQLite's message>" for the last failure, with the
    // system's reason in parentheses when a file could not be opened or read.
    std::string error(const char* what) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

// One prepared statement, finalized in the destructor; reset() makes it
// ready to run again (its bindings stay until bound anew). Every caller
// value goes in through bind().
class statement {
public:
    statement() = default;
    ~statement();
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    int prepare(const connection& c, const char* sql);
    int bind(int i, int64_t v);
    int bind(int i, const std::string& v);
    // SQLITE_ROW, SQLITE_DONE or the failing code.
    int step();
    void reset();
    int64_t int_at(int col) const;
    bool null_at(int col) const;
    std::string text_at(int col) const;

private:
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace velk_sql
