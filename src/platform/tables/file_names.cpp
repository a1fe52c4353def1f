/*
 * Turns the DOS-style names the program passes into paths on a case-sensitive file system.
 * table_file_name trims trailing blanks, upper-cases the last component and adds the extension
 * when there is none. find_table_file takes that exact path if it exists, else scans its directory
 * for entries equal to it once upper-cased. file_exists runs both steps and then tries an open.
 */
#include "platform/tables/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/paths.h"
#include "platform/tables/file_status.h"
#include "platform/tables/table_file.h"
#include "platform/utf8.h"

namespace {

// Directories never count, and a failed stat, such as for a missing file, counts as no file.
bool is_file(const std::string& path) {
    struct stat st {};
    return file_status::stat_untimed(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::string upper_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        char32_t ch = 0;
        if (utf8::next(name, pos, ch))
            utf8::append(out, upper_letter(ch));
        else
            out += ascii_upper(name[pos++]);
    }
    return out;
}

std::string table_file_name(const std::string& name, const char* extension) {
    std::string path = name;
    while (!path.empty() && path.back() == ' ') path.pop_back();
    std::string last = upper_file_name(path_name(path));
    // Any dot in the last component keeps it as given: "orders" with ".DBF" gives "ORDERS.DBF",
    // "orders.old" gives "ORDERS.OLD".
    if (last.find('.') == std::string::npos) last += extension;
    return path_folder(path) + last;
}

FoundFile find_table_file(const std::string& path) {
    FoundFile result;
    result.path = path;
    if (is_file(path) || table_file_made(path)) {
        result.outcome = FoundFile::found;
        return result;
    }
    std::string dir = path_folder(path);
    std::string wanted = upper_file_name(path_name(path));
    // An empty folder means the current directory; entries are joined as dir + entry, so a folder
    // carries its own separator.
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return result;
    std::vector<std::string> hits;
    while (const dirent* e = ::readdir(d.get())) {
        std::string entry = e->d_name;
        if (upper_file_name(entry) == wanted && is_file(dir + entry)) hits.push_back(dir + entry);
    }
    // Sorting makes the candidate list independent of readdir's order.
    std::sort(hits.begin(), hits.end());
    if (hits.size() == 1) {
        result.outcome = FoundFile::found;
        result.path = hits[0];
    } else if (hits.size() > 1) {
        result.outcome = FoundFile::ambiguous;
        for (const std::string& h : hits) result.matches += (result.matches.empty() ? "" : "\n") + h;
    }
    return result;
}

// Looks for the file as the table kit will open it (last component upper-cased,
// matched regardless of case), so a table that the test finds is one the kit opens.
int file_exists(const std::string& name) {
    FoundFile found = find_table_file(table_file_name(name, ""));
    if (found.outcome == FoundFile::ambiguous) return 1;  // the kit's error page names the candidates
    if (found.outcome != FoundFile::found) return 0;
    std::FILE* f = std::fopen(found.path.c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}
