/*
 * Turns text from outside into strings: the file names of a list, one per line, and the name in a
 * request, held in a buffer of given length. Unusable list lines are skipped and the reading goes
 * on.
 */
#include "init_inputs.h"

#include <climits>
#include <cstring>

#include "message_stream.h"

namespace velk_facade {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first word of a line, or empty.
std::string first_word(const std::string& line) {
    size_t b = 0;
    while (b < line.size() && is_blank(line[b])) ++b;
    size_t e = b;
    while (e < line.size() && !is_blank(line[e])) ++e;
    return line.substr(b, e - b);
}

// The mark counts only in the first column.
bool is_comment(const std::string& line) {
    return !line.empty() && (line[0] == '#' || line[0] == '%' || line[0] == '*');
}

}  // namespace

std::vector<std::string> parse_list_file(std::istream& in, const char* who) {
    std::vector<std::string> names;
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        // getline drops the line end, so a line needs four characters: "ab.c" is kept, "a.b" is
        // not.
        if (line.size() + 1 < 5 || is_comment(line)) continue;  // + 1: the line end
        const std::string name = first_word(line);
        if (name.empty()) continue;
        if (name.size() >= size_t(PATH_MAX)) {
            velk_msg::cerr(velk_msg::warning) << who << ": file name of " << name.size() << " characters in line "
                                              << number << " is longer than PATH_MAX, skipped" << std::endl;
            continue;
        }
        names.push_back(name);
    }
    return names;
}

std::string request_string(const velk_sprop& p) {
    if (p.prname == nullptr || p.prlen < 1) return std::string();
    // The last byte is left for the terminator: prlen 8 gives at most 7 characters, prlen 1 none.
    return std::string(p.prname, strnlen(p.prname, size_t(p.prlen) - 1));
}

}  // namespace velk_facade
