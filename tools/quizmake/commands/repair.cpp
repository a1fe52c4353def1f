#include "commands/repair.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "commands/new.h"
#include "commands/reindex.h"
#include "platform/machine.h"
#include "platform/store/store.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_kit.h"
#include "set/set_change.h"

namespace {
constexpr int count_offset = 4;


struct Finding {
    std::string path;
    std::int64_t counted = 0, whole = 0;
};

// The table's records as the kit finds them; false after telling why it cannot be read.
bool inspect(const std::string& name, Finding& out) {
    FoundFile found = find_table_file(table_file_name(name, ".DBF"));
    std::unique_ptr<DbfTable> dbf;
    if (found.outcome != FoundFile::found || !DbfTable::open(found.path, dbf)) {
        tell(name + ": cannot be read as a table; nothing repaired");
        return false;
    }
    out.path = found.path;
    out.counted = dbf->record_count();
    out.whole = out.counted + dbf->uncounted_records();
    return true;
}

// The counts, and a repaired hall of fame's indexes, in one change of the
// locked set: all of it is written or none. indexed: the records indexed.
bool write_repair(const FileSet& set, const std::vector<Finding>& findings, bool hall_of_fame, int& indexed) {
    return write_in_one_change([&] {
        for (const Finding& f : findings) {
            std::unique_ptr<TableFile> file;  // opened for writing never through a link
            std::uint8_t count[4];
            file_bytes::put_le32(count, static_cast<std::uint32_t>(f.whole));
            if (!TableFile::open(f.path, FileAccess::write, file) || !file->write_at(count_offset, count, sizeof count))
                return false;
        }
        // The indexes never had entries for the records the count missed. The
        // change's reads see the new count, so the rebuild takes them in.
        return !hall_of_fame || (indexed = rebuild_hall_of_fame_indexes(set)) >= 0;
    }, "the counts are as they were");
}

// What needs repair, told; false after a printed failure.
bool find_uncounted(const FileSet& set, bool dry_run, std::vector<Finding>& wrong, bool& hall_of_fame) {
    std::vector<std::string> tables{set.cfg_file_name};
    for (const std::string& q : set.question_file_names) tables.push_back(q);
    tables.push_back(set.hof_file_name);
    for (const std::string& table : tables) {
        Finding f;
        if (!inspect(table, f)) return false;
        if (f.counted == f.whole) continue;
        wrong.push_back(f);
        hall_of_fame = hall_of_fame || table == set.hof_file_name;
        tell(f.path + ": the header counts " + count_of(f.counted, "record") + ", the file holds " + count_of(f.whole, "whole record") +
             ": the count " + (dry_run ? "would become " : "becomes ") + std::to_string(f.whole));
    }
    if (hall_of_fame) tell(set.hof_file_name + ": its indexes " + (dry_run ? "would be" : "are") + " rebuilt to take in the records");
    return true;
}
// The local date and time, as a set-aside journal's name ends: 20261213-154501.
std::string date_stamp() {
    const CalendarTime now = machine().today();
    char text[80];  // room for any numbers, so nothing is cut
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    return text;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// What lies at the journal's name and what it would put back, told line by line.
void tell_journal(const std::string& path, const table_journal::Look& look) {
    tell(path + ": " + look.what + (look.fault.empty() ? "" : "; it cannot be used: " + look.fault));
    if (!look.intent.empty()) tell(path + ": its change's intent begins \"" + first_line(look.intent) + "\"");
    for (const table_journal::Look::File& f : look.files) {
        if (f.size < 0) {
            tell(path + ": it would remove " + f.name + ", which the change made");
            continue;
        }
        std::string ranges;
        for (const auto& [from, to] : f.ranges) ranges += (ranges.empty() ? " " : ", ") + std::to_string(from) + "-" + std::to_string(to - 1);
        if (f.regions > static_cast<std::int64_t>(f.ranges.size())) ranges += ", ...";
        tell(path + ": it would put back " + f.name + " as " + count_of(f.size, "byte") + ", " + count_of(f.bytes, "byte") + " of it in " +
             count_of(f.regions, "range") + (ranges.empty() ? "" : ":" + ranges));
    }
}

bool nothing_there(const table_journal::Look& look) {
    return look.kind == table_journal::Look::nothing || look.kind == table_journal::Look::spent;
}
}  // namespace

std::string journal_path(const FileSet& set) { return table_file_name(set.base_name, ".JNL"); }

table_journal::Look look_at_journal(const FileSet& set) { return table_journal::look(journal_path(set), set.all_files()); }

std::string log_path(const FileSet& set) { return table_file_name(set.base_name, ".WAL"); }

table_journal::LogLook look_at_log(const FileSet& set) { return table_journal::look_log(log_path(set), set.all_files()); }

namespace {
// Moves the set's journal or log at path aside, under the lock the caller
// holds, by the store's own move; 1 after a failure.
int move_aside(const std::string& path, int (*set_aside)(const std::string& to)) {
    const std::string aside = path + ".bad-" + date_stamp();
    if (set_aside(aside) != 0) {
        tell(path + ": not moved; the set stays as it was");
        return 1;
    }
    tell(path + ": moved aside to " + aside + "; the set opens without it");
    return 0;
}

// Moves aside a log that stops the set, under the lock; 1 after a failure.
int set_aside_log(const FileSet& set, bool dry_run) {
    const std::string path = log_path(set);
    table_journal::LogLook look = look_at_log(set);
    if (look.kind != table_journal::LogLook::unusable) return 0;
    tell(path + ": " + look.what + "; it cannot be used: " + look.fault);
    if (dry_run) {
        tell(path + ": nothing moved (--dry-run)");
        return 0;
    }
    std::optional<LockedSet> locked;
    if (!locked.emplace(set, true).ok()) return 1;
    return move_aside(path, set_aside_table_log);
}

// Writes the log's changes to the tables for good and starts it afresh.
int checkpoint(const FileSet& set) {
    if (checkpoint_table_set() != 0) {
        tell(log_path(set) + ": the set's files could not be synced; the log keeps its changes");
        return 1;
    }
    return 0;
}
}  // namespace

int set_aside_journal(const FileSet& set, bool dry_run) {
    if (set_aside_log(set, dry_run) != 0) return 1;
    const std::string path = journal_path(set);
    table_journal::Look look = look_at_journal(set);
    if (nothing_there(look)) {
        tell(path + ": no journal is waiting; nothing to set aside");
        return 0;
    }
    // A journal the kit can use is finished, not thrown away.
    if (!dry_run && look.kind != table_journal::Look::unusable && finish_unfinished_change(set)) {
        tell(path + ": its change is finished; nothing to set aside");
        return 0;
    }
    std::optional<LockedSet> locked;
    if (!dry_run && !locked.emplace(set, true).ok()) return 1;
    look = look_at_journal(set);  // as it lies under the lock
    if (nothing_there(look)) {
        tell(path + ": no journal is waiting; nothing to set aside");
        return 0;
    }
    tell_journal(path, look);
    if (dry_run) {
        tell(path + ": nothing moved (--dry-run)");
        return 0;
    }
    return move_aside(path, set_aside_table_journal);
}

int repair_set(const FileSet& set, bool dry_run) {
    // A real repair looks at the set after the lock has finished what a killed
    // program left, and holds the lock until its one change is written.
    std::optional<LockedSet> locked;
    if (!dry_run && !locked.emplace(set).ok()) return 1;
    std::vector<Finding> wrong;
    bool hall_of_fame = false;
    if (!find_uncounted(set, dry_run, wrong, hall_of_fame)) return 1;
    if (wrong.empty() || dry_run) {
        tell(set.base_name + (wrong.empty() ? ": every table's header counts all its records; nothing to repair" : ": nothing changed (--dry-run)"));
        return dry_run ? 0 : checkpoint(set);
    }
    int indexed = -1;
    if (!write_repair(set, wrong, hall_of_fame, indexed)) return 1;
    if (hall_of_fame) tell_hall_of_fame_indexed(set, indexed);
    return checkpoint(set);
}

namespace {
int run_repair(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    const bool set_aside = given(args, "--set-aside-journal");
    p.finish = !set_aside;  // the journal is looked at as it lies
    p.changes = !given(args, "--dry-run");
    if (!parse(args, {}, {"--dry-run", "--wait", "--set-aside-journal"}, p) || !no_more(p)) return p.status;
    const bool dry_run = p.options.count("--dry-run") > 0;
    return set_aside ? set_aside_journal(p.set, dry_run) : repair_set(p.set, dry_run);
}
}  // namespace

Command repair_command() {
    return {"usage: quizmake repair [--dry-run] [--wait] [--set-aside-journal] PATH/BASE\n"
            "\n"
            "Sets the record count in the header of each table whose file holds\n"
            "whole records beyond it (another program, or a write cut off between a\n"
            "record and its count, leaves records the header does not count; the\n"
            "game will not write to such a table). Says for each table what the\n"
            "count becomes, then writes the counts together; a repaired hall of\n"
            "fame also gets its indexes rebuilt. quizmake check reports such tables.\n"
            "\n"
            "With --set-aside-journal it deals with BASE.JNL instead, when what lies\n"
            "there stops the set (the game and quizmake refuse to open it, and check\n"
            "says why): it tells what it is and what it would put back, then moves it\n"
            "to BASE.JNL.bad-DATE (DATE as 20261213-154501) under the set's lock. A\n"
            "journal that can be used is finished instead. A log, BASE.WAL, that\n"
            "cannot be used goes aside the same way, to BASE.WAL.bad-DATE.\n"
            "\n"
            "Either way, a repair then writes the changes the set's log holds to\n"
            "its tables for good (their files synced) and starts the log afresh.\n"
            "\n"
            "  --dry-run             say what would change and change nothing (never\n"
            "                        waits)\n"
            "  --set-aside-journal   move aside a journal that cannot be used\n" +
                wait_option(24),
            run_repair};
}
