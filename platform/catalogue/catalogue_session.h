// One query's session on the run catalogue: the read-only connection, the
// experiment and stream it binds, the failure text and the collected rows.
// Internal to the platform library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue_db.h"

namespace velk_catalogue {

// One file of an answer, with the key it is ordered by.
struct hit {
    int64_t key;  // first event second or file number
    std::string path;
    int64_t first_second, last_second;
};

// By key, then path.
bool by_key(const hit& a, const hit& b);

// A prepared query and where its integer parameters begin (after the
// experiment and, when it filters, the stream).
struct query {
    velk_sql::statement st;
    int ints_from = 2;
};

class session {
public:
    velk_sql::connection db;
    std::string why;         // what failed
    std::string experiment;

    // Opens the catalogue of `cdir` for the query (open_for_query).
    int open(const char* cdir, const char* exp, const char* stream);
    // Whether the query admits one stream only.
    bool filtered() const { return !stream_.empty(); }
    int fail(int rc, const char* what);
    // Prepares `sql` and binds the experiment as ?1 and, `with_stream`, the
    // stream as ?2. bind() then binds `ints` to the parameters after them.
    int prepare(query& q, const char* sql, bool with_stream);
    int bind(query& q, std::initializer_list<int64_t> ints);
    // Runs an aggregate query with `ints` bound; 0 with `q` standing on its
    // one row.
    int one_row(query& q, const char* sql, bool with_stream, std::initializer_list<int64_t> ints,
                const char* what);
    // Steps to the end, appending a hit of every row (key, directory, name,
    // first and last second); anything but ROW and DONE fails the query.
    int collect(query& q, std::vector<hit>* out);

private:
    std::string stream_;
};

}  // namespace velk_catalogue
