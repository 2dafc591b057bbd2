// Running a tool binary in a test: its exit status and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace velk_test {

struct tool_result {
    int status;  // the exit status, -1 when it did not exit
    std::string out, err;
};

// Runs `tool args` through the shell; its output goes through files in `dir`.
inline tool_result run_tool(const std::string& tool, const std::string& dir, const std::string& args) {
    const std::string out = dir + "/.out", err = dir + "/.err";
    const int rc = std::system((tool + " " + args + " >" + out + " 2>" + err).c_str());
    auto slurp = [](const std::string& p) {
        std::stringstream s;
        s << std::ifstream(p).rdbuf();
        return s.str();
    };
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
}

}  // namespace velk_test
