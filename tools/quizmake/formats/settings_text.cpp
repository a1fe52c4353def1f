/*
 * Turns FIELD=VALUE text into Assignments: parse_assignment splits one line, and
 * read_settings_file applies it to each line of a file. Blank lines and lines starting with '#'
 * are skipped, and each bad line becomes a Problem with its line number, while the good lines are
 * still appended.
 */
#include "formats/settings_text.h"

#include "base/text.h"
#include "formats/files.h"

bool parse_assignment(const std::string& text, const std::string& origin, Assignment& out, std::string& error) {
    // The split is at the first '=', so a value may itself hold '='. For example, " A = b=c \r"
    // gives field "A" and value " b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || trim(text.substr(0, equals)).empty()) {
        error = "\"" + text + "\" is not FIELD=VALUE";
        return false;
    }
    out = {trim(text.substr(0, equals)), text.substr(equals + 1), origin};
    // Only trailing spaces, tabs and line ends are cut from the value; leading ones stay.
    std::size_t end = out.value.find_last_not_of(" \t\r\n");
    out.value = end == std::string::npos ? "" : out.value.substr(0, end + 1);
    return true;
}

bool read_settings_file(const std::string& path, std::vector<Assignment>& out, std::vector<Problem>& problems) {
    std::string content, reason;
    if (!read_input(path, content, reason)) {
        problems.push_back({path, 0, reason});
        return false;
    }
    std::size_t before = problems.size();
    int line = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string text = content.substr(pos, end - pos);
        // Moves past the newline. A final line without one ends the loop, and a trailing newline
        // adds no empty line.
        pos = end + 1;
        ++line;
        if (trim(text).empty() || trim(text)[0] == '#') continue;
        Assignment a;
        std::string error;
        if (parse_assignment(text, path + ": line " + std::to_string(line), a, error)) out.push_back(a);
        else problems.push_back({path, line, error});
    }
    return problems.size() == before;
}
