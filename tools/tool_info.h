// The options every velkdaq tool answers alike: --help (or -h) prints the
// tool's help text on standard output, --version its name and the version of
// the velkdaq libraries it is built with ("velk_daq_ls (velkdaq) 0.2.0").
#pragma once

// True when argv holds one of those options (the first such one is
// answered); main then returns 0. False otherwise, with nothing printed.
bool velk_tool_info_option(int argc, char** argv, const char* name, const char* help);

// While it lives, what the library writes on standard output (the readers'
// traces and messages) goes to standard error, so that standard output
// carries only what the tool prints for other programs.
class velk_library_output_to_stderr {
public:
    velk_library_output_to_stderr();
    ~velk_library_output_to_stderr();
    velk_library_output_to_stderr(const velk_library_output_to_stderr&) = delete;
    velk_library_output_to_stderr& operator=(const velk_library_output_to_stderr&) = delete;

private:
    int saved_;
};
