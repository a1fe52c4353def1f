#include "repair.h"

#include <memory>
#include <optional>

#include "hall_of_fame_tools.h"
#include "set_change.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_file.h"

namespace {
constexpr int count_offset = 4;

std::string plural(std::int64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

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
bool write_repair(const GameSet& set, const std::vector<Finding>& findings, bool hall_of_fame, int& indexed) {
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
bool find_uncounted(const GameSet& set, bool dry_run, std::vector<Finding>& wrong, bool& hall_of_fame) {
    std::vector<std::string> tables{set.cfg};
    for (const std::string& q : set.questions) tables.push_back(q);
    tables.push_back(set.hof);
    for (const std::string& table : tables) {
        Finding f;
        if (!inspect(table, f)) return false;
        if (f.counted == f.whole) continue;
        wrong.push_back(f);
        hall_of_fame = hall_of_fame || table == set.hof;
        tell(f.path + ": the header counts " + plural(f.counted, "record") + ", the file holds " + plural(f.whole, "whole record") +
             ": the count " + (dry_run ? "would become " : "becomes ") + std::to_string(f.whole));
    }
    if (hall_of_fame) tell(set.hof + ": its indexes " + (dry_run ? "would be" : "are") + " rebuilt to take in the records");
    return true;
}
}  // namespace

int repair_set(const GameSet& set, bool dry_run) {
    // A real repair looks at the set after the lock has finished what a killed
    // program left, and holds the lock until its one change is written.
    std::optional<LockedSet> locked;
    if (!dry_run && !locked.emplace(set).ok()) return 1;
    std::vector<Finding> wrong;
    bool hall_of_fame = false;
    if (!find_uncounted(set, dry_run, wrong, hall_of_fame)) return 1;
    if (wrong.empty() || dry_run) {
        tell(set.base + (wrong.empty() ? ": every table's header counts all its records; nothing to repair" : ": nothing changed (--dry-run)"));
        return 0;
    }
    int indexed = -1;
    if (!write_repair(set, wrong, hall_of_fame, indexed)) return 1;
    if (hall_of_fame) tell_hall_of_fame_indexed(set, indexed);
    return 0;
}
