// The run catalogue's database: its file, schema and version, and opening it
// for queries or for updates. Internal to the platform library.
#pragma once

#include <string>

#include "run_catalogue.h"
#include "sqlite_handle.h"

namespace velk_catalogue {

constexpr int schema_version = 1;
constexpr int application_id = 0x564c4b43;  // "VLKC": tells a run catalogue from other SQLite files
constexpr int query_busy_ms = 5000;
constexpr int update_busy_ms = 30000;

// Generation codes stored in the generation column.
constexpr int gen_legacy = 0;
constexpr int gen_2010 = 2010;
constexpr int gen_2024 = 2024;

// <cdir>/velk_catalogue.sqlite
std::string database_path(const char* cdir);

// The status for a failing SQLite result code.
velk_catalogue_status status_of(int sqlite_rc);

// Opens the catalogue of `cdir` read-only and checks its schema version.
// VELK_CATALOGUE_OK, or a failure status with `why` saying what went wrong.
velk_catalogue_status open_for_query(const char* cdir, velk_sql::connection& db, std::string* why);

// Opens the catalogue of `cdir` for writing, creating the database with its
// schema when the file is missing or empty, in WAL mode. A database of
// another schema version or application is refused untouched.
velk_catalogue_status open_for_update(const char* cdir, velk_sql::connection& db, std::string* why);

}  // namespace velk_catalogue
