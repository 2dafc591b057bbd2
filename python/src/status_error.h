// Failures of the library as a C++ exception inside the binding, turned into
// velkdaq.Error (with the status code and its text) at the Python boundary.
#pragma once

#include <stdexcept>
#include <string>

namespace velk_py {

class status_error : public std::runtime_error {
public:
    // `code` a velk_daq_reader_status; `what` says which file or channel.
    status_error(int code, const std::string& what);
    int code() const { return code_; }

private:
    int code_;
};

[[noreturn]] void raise_status(int code, const std::string& what);

// Registers the translator of status_error into velkdaq.Error.
void register_status_error();

}  // namespace velk_py
