#include "repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "hall_of_fame_tools.h"
#include "platform/dbf_table.h"
#include "platform/file_bytes.h"
#include "platform/file_names.h"

namespace {
constexpr int count_offset = 4;

std::string plural(std::int64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

struct Finding {
    std::string path;
    RecordCount count;
};

// The table's count against its file; false after telling why it cannot be read.
bool inspect(const std::string& name, Finding& out) {
    FoundFile found = find_table_file(table_file_name(name, ".DBF"));
    std::unique_ptr<DbfTable> dbf;
    if (found.outcome != FoundFile::found || !DbfTable::open(found.path, dbf) ||
        !read_record_count(found.path, dbf->record_length(), out.count)) {
        tell(name + ": cannot be read as a table; nothing repaired");
        return false;
    }
    out.path = found.path;
    return true;
}

// The count written in place and made durable; never through a link.
bool write_count(const std::string& path, std::int64_t count) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint8_t bytes[4];
    file_bytes::put_le32(bytes, static_cast<std::uint32_t>(count));
    bool ok = file_bytes::write_at(fd, count_offset, bytes, sizeof bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
}  // namespace

bool read_record_count(const std::string& path, int record_length, RecordCount& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint8_t start[12];
    struct stat st {};
    bool ok = file_bytes::read_whole_at(fd, 0, start, sizeof start) && ::fstat(fd, &st) == 0 && record_length > 0;
    ::close(fd);
    if (!ok) return false;
    std::int64_t header = file_bytes::get_le16(start + 8);
    out.counted = file_bytes::get_le32(start + count_offset);
    out.whole = st.st_size > header ? (st.st_size - header) / record_length : 0;
    return true;
}

int repair_set(const GameSet& set, bool dry_run) {
    std::vector<std::string> tables{set.cfg};
    for (const std::string& q : set.questions) tables.push_back(q);
    tables.push_back(set.hof);
    std::vector<Finding> wrong;
    bool hall_of_fame = false;
    for (const std::string& table : tables) {
        Finding f;
        if (!inspect(table, f)) return 1;
        if (f.count.counted == f.count.whole) continue;
        wrong.push_back(f);
        hall_of_fame = hall_of_fame || table == set.hof;
    }
    if (wrong.empty()) {
        tell(set.base + ": every record count matches its file; nothing to repair");
        return 0;
    }
    for (const Finding& f : wrong) {
        tell(f.path + ": the header counts " + plural(f.count.counted, "record") + ", the file holds " +
             plural(f.count.whole, "whole record") + ": the count " + (dry_run ? "would become " : "becomes ") +
             std::to_string(f.count.whole));
    }
    if (hall_of_fame) tell(set.hof + ": its indexes " + (dry_run ? "would be" : "are") + " rebuilt to match");
    if (dry_run) {
        tell(set.base + ": nothing changed (--dry-run)");
        return 0;
    }
    for (const Finding& f : wrong) {
        if (!write_count(f.path, f.count.whole)) {
            tell(f.path + ": the count could not be written");
            return 1;
        }
    }
    // The hall of fame's indexes know only the records it counted before.
    return hall_of_fame ? reindex_hall_of_fame(set) : 0;
}
