// Writing the run catalogue: the rows of DAQ files, changed in transactions.
// Used by the catalogue builder (src/catalogue/), which finds the files and
// reads their tables; this side knows only the database.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// One DAQ file as the catalogue records it.
struct velk_catalogue_entry {
    std::string experiment;
    std::string stream;      // the stream part of the name, "" when it has none
    int64_t run = 0;
    int64_t file_number = 0;
    int generation = 0;      // 0 legacy, 2010 or 2024
    uint32_t first_second = 0;  // least event_time_first.timeup over the event types, 0 skipped
    uint32_t last_second = 0;   // greatest event_time_last.timeup, 0 skipped
    uint64_t size = 0;
    int64_t mtime_ns = 0;    // modification time, nanoseconds since the epoch
    std::string directory;   // absolute, without a trailing "/"
    std::string name;        // base name
};

// What the catalogue holds of a file, to tell whether it changed.
struct velk_catalogue_stamp {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
};

// A writing session on one catalogue. Changes go in between begin() and
// commit(), as one transaction: a query sees the catalogue before or after
// it, never in between. Results are velk_catalogue_status values (0 ok);
// error() then tells what failed.
class velk_catalogue_store {
public:
    velk_catalogue_store();
    // Rolls back an update that was begun and not committed.
    ~velk_catalogue_store();
    velk_catalogue_store(const velk_catalogue_store&) = delete;
    velk_catalogue_store& operator=(const velk_catalogue_store&) = delete;

    // Opens <cdir>/velk_catalogue.sqlite, creating it when missing.
    int open(const char* cdir);
    // The names and stamps of the files of `experiment` in `directory`, of
    // stream `stream` only unless it is empty.
    int known_files(const std::string& experiment, const std::string& stream, const std::string& directory,
                    std::map<std::string, velk_catalogue_stamp>* out);
    int begin();
    // Adds the file or replaces the row of the same directory and name.
    int put(const velk_catalogue_entry& e);
    int remove(const std::string& directory, const std::string& name);
    int commit();
    const std::string& error() const;

private:
    struct impl;
    std::unique_ptr<impl> p_;
};
