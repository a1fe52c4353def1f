#include "commands/new.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/messages.h"
#include "commands/command_line.h"
#include "commands/reindex.h"
#include "commands/set.h"
#include "data/table_layouts.h"
#include "data/table_numbers.h"
#include "formats/page_text.h"
#include "platform/code_pages.h"
#include "platform/machine.h"
#include "platform/store/store.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_kit.h"
#include "set/set_change.h"
#include "set/staging.h"

namespace {
bool directory_exists(const std::string& base) {
    std::size_t slash = base.rfind('/');
    if (slash == std::string::npos) return true;
    struct stat st {};
    return stat(base.substr(0, slash + 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_table(const std::string& path, const std::vector<FieldSpec>& layout, std::uint8_t driver) {
    TableHandle t = create_table(path.c_str(), layout, driver);
    if (t < 0) return false;
    select_table(t);
    return close_table() == 0;
}
}  // namespace

// The ten files of a set, made and filled in where draft says, every table
// naming the set's code page.
bool build_set(const FileSet& draft, const FileSet& set, int page) {
    const std::uint8_t driver = code_page(page).driver;
    if (!make_table(draft.cfg_file_name, configuration_layout(), driver)) return false;
    for (const std::string& q : draft.question_file_names) {
        if (!make_table(q, question_layout(), driver)) return false;
    }
    TableHandle hof = create_table(draft.hof_file_name.c_str(), hall_of_fame_layout(), driver);
    if (hof < 0 || !make_hall_of_fame_indexes(draft)) return false;
    select_table(hof);
    const std::string title = new_set_title(
        machine().preferred_languages(), [](const std::string& language) { return machine().message_catalog(language); },
        page);
    return close_table() == 0 && apply_settings(draft, default_settings(set, title)) == 0;
}

namespace {
// What a killed program left of a set of this name is finished first: a
// change of the set is carried out, and a killed new's record too (its set
// whole, or a log holding nothing gone). A log or journal of a set whose
// BASE.CFG is gone would be played back onto the new files, mixing in the
// old set's bytes: --force removes it, else it stops new.
bool finish_what_was_left(const FileSet& set, bool force) {
    const char* base = set.base_name.c_str();
    if (file_exists(set.cfg_file_name))
        return !(table_set_unfinished(base) || table_set_log_holds_changes(base)) || finish_unfinished_change(set);
    int r = finish_unplaced_table_files(base, set.all_files());
    if (r <= 0) return r == 0;
    const std::string journal = table_file_name(set.base_name, ".JNL"), log = table_file_name(set.base_name, ".WAL");
    if (!force) {
        tell((file_exists(journal) ? journal : log) + ": an unfinished change of a set of this name; use --force to replace the whole set");
        return false;
    }
    for (const std::string& left : {journal, log})
        if (::unlink(left.c_str()) != 0 && errno != ENOENT) {
            tell(left + ": cannot be removed (" + std::strerror(errno) + "); nothing was changed");
            return false;
        }
    return true;
}

// Whether the set's names are free to take: none taken, or with --force none
// taken by a folder. What --force replaces is a file, or a link itself (never
// what it points to), which goes now.
bool names_free(const FileSet& set, bool force) {
    for (const std::string& f : set.all_files()) {
        struct stat st {};
        if (::lstat(f.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            tell(f + ": a folder has this name; nothing was changed");
            return false;
        }
        if (!force) {
            tell(f + ": already exists; use --force to replace the whole set");
            return false;
        }
        if (!S_ISREG(st.st_mode) && ::unlink(f.c_str()) != 0) {
            tell(f + ": cannot be replaced (" + std::strerror(errno) + "); nothing was changed");
            return false;
        }
    }
    return true;
}
}  // namespace

int make_new_set(const FileSet& set, bool force, int page) {
    std::string directory = set.base_name.substr(0, set.base_name.rfind('/') + 1);
    if (!directory_exists(set.base_name)) {
        tell(directory + ": no such directory");
        return 1;
    }
    if (!finish_what_was_left(set, force)) return 1;
    // Built out of sight, then moved into place through the set's log: all or none, even when killed.
    StagingFolder staging(set.base_name);
    if (!staging.ok()) {
        tell((directory.empty() ? "." : directory) + ": no folder for the new files can be made here (" +
             std::strerror(staging.error()) + ")");
        return 1;
    }
    const FileSet draft = file_set_of(staging.inside(set.base_name));  // the set's own names, in the folder
    if (!build_set(draft, set, page)) {
        close_all_tables();
        tell(set.base_name + ": the new set could not be made; no file was left behind");
        return 1;
    }
    // What is in the way is looked at (and a link --force replaces goes) only
    // once the new files are ready; a game ending on the old set is waited for.
    if (!names_free(set, force)) return 1;
    std::optional<LockedSet> locked;
    if (file_exists(set.cfg_file_name) && !locked.emplace(set).ok()) return 1;
    std::vector<FileMove> moves;
    for (const std::string& f : set.all_files()) moves.push_back({staging.inside(f), f});
    if (place_table_files(set.base_name.c_str(), moves, set.all_files()) != 0) {
        tell(set.base_name + (table_change_left() == ChangeLeft::change ? ": writing failed; " : ": the new set could not be made; ") +
             failed_change_outcome("nothing was changed"));
        return 1;
    }
    if (set.base_name.size() - directory.size() > 7) {
        tell(set.base_name + ": note: the base name is longer than the 7 characters of a DOS file name");
    }
    tell(set.base_name + ": new game set made; add questions with quizmake import");
    return 0;
}

namespace {
int run_new(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.finish = false;  // new deals with a log or journal left under the set's name itself
    p.changes = given(args, "--force");
    int page = 0;
    if (!parse(args, {"--code-page"}, {"--force", "--wait"}, p) || !no_more(p)) return p.status;
    if (!code_page_option(p, page)) return usage_error;
    return make_new_set(p.set, p.options.count("--force") > 0, page);
}
}  // namespace

Command new_command() {
    return {"usage: quizmake new [--code-page N] [--force [--wait]] PATH/BASE\n"
            "\n"
            "Makes an empty game set: BASE.CFG with one record of default settings\n"
            "(labels \"Category 1\" to \"Category 6\", the base name as the game's name,\n"
            "a title in the locale's language where the code page holds its letters,\n"
            "readable colours, three short melodies, every question pointer at 1),\n"
            "six empty question tables BASE1.DBF to BASE6.DBF, and an empty hall of\n"
            "fame BASE.HOF with its points index BASE.HPX and name index BASE.HNX.\n"
            "They are built beside the set and moved into place through the set's\n"
            "log: a failure, or a kill at any moment, leaves all of them or none.\n"
            "Every table names the set's code page in its header.\n"
            "\n" +
            code_page_help(12, "the code page of the set's text (437 when not given)") +
            "  --force   replace the files of a set that already exists (a symbolic\n"
            "            link is replaced, never written through)\n"
            "  --wait    with --force: " + wait_option(12).substr(12),
            run_new};
}
