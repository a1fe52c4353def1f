// Every step the store takes on the disk: each is asked of the table kit's
// write hook first (so that a test can fail or kill it) and recorded once it
// is done (so that a test can rebuild what a power cut leaves).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/paths.h"
#include "platform/store/journal_parts.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_limits.h"

namespace table_journal::parts {

using namespace file_bytes;

Result fail(int error, const std::string& file, std::string detail) { return {error, 0, file, std::move(detail)}; }

Result fail_step(int error, const std::string& file, std::string detail) {
    const int cause = errno;
    return {error, cause, file, std::move(detail)};
}

std::string temporary_name(const std::string& journal) { return journal + "-new"; }

bool same_folder(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    std::string fa = path_folder(a), fb = path_folder(b);
    if (fa == fb) return true;
    auto look = [](const std::string& folder, struct stat* st) {
        return file_status::stat_untimed(folder.empty() ? "." : folder.c_str(), st) == 0;
    };
    return look(fa, &x) && look(fb, &y) && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool exists_at(const std::string& path) {
    struct stat st {};
    return file_status::lstat_untimed(path.c_str(), &st) == 0;
}


// ---- Steps on disk, each asked of the write hook first.

bool step_sync(int fd, const std::string& path) {
    if (!table_write_allowed("sync", path)) return false;
    while (::fdatasync(fd) != 0)
        if (errno != EINTR) return false;
    record_disk_step(DiskStep::Kind::sync, path);
    return true;
}

// Makes a folder's entries (a file made, renamed or removed) durable.
bool step_sync_folder(const std::string& path) {
    std::string folder = path_folder(path);
    if (!table_write_allowed("sync folder", folder.empty() ? "." : folder)) return false;
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (ok) record_disk_step(DiskStep::Kind::sync_folder, folder.empty() ? "." : folder);
    return ok;
}

bool step_write(int fd, const std::string& path, std::int64_t offset, const void* data, std::size_t size) {
    if (!table_write_allowed("write", path) || !write_at(fd, offset, data, size)) return false;
    record_disk_write(path, offset, data, size);
    return true;
}

// Makes a file the change made, once its journal is durable. A name taken
// since (by a file or a link) is refused, never written through.
bool step_create(HeldFile& f) {
    if (!table_write_allowed("create", f.path)) return false;
    f.fd = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f.fd < 0) return false;
    record_disk_step(DiskStep::Kind::create, f.path);
    return true;
}

bool step_truncate(int fd, const std::string& path, std::int64_t size) {
    if (!table_write_allowed("truncate", path) || ::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    record_disk_step(DiskStep::Kind::truncate, path, size);
    return true;
}

bool unlink_recorded(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return false;
    record_disk_step(DiskStep::Kind::remove, path);
    return true;
}

bool step_remove(const std::string& path) {
    return table_write_allowed("remove", path) && (unlink_recorded(path) || errno == ENOENT);
}

bool step_rename(const std::string& from, const std::string& to) {
    if (!table_write_allowed("rename", to) || ::rename(from.c_str(), to.c_str()) != 0) return false;
    record_disk_rename(from, to);
    return true;
}

// Writes the spent mark over the journal's magic, synced when it must be
// durable: spent, or where it failed (unsynced: the mark is in the file, and
// perhaps on the disk).
enum class Mark { spent, unwritten, unsynced };
Mark mark_spent(int fd, const std::string& journal, bool durable) {
    if (!table_write_allowed("spend", journal) || !write_at(fd, 0, spent_mark, sizeof spent_mark)) return Mark::unwritten;
    record_disk_write(journal, 0, spent_mark, sizeof spent_mark);
    return !durable || step_sync(fd, journal) ? Mark::spent : Mark::unsynced;
}

// Marks the journal spent. A mark that may have reached the disk without
// being synced is taken back first, durably (the magic written over it and
// synced), so that nothing can be put back under a journal that might read as
// spent after a power cut. whole: the journal holds its change again, and its
// original bytes may go back; otherwise left says what stands.
Result spend(int fd, const std::string& journal, bool durable, bool& whole) {
    whole = true;
    const Mark mark = mark_spent(fd, journal, durable);
    if (mark == Mark::spent) return {};
    Result r = fail_step(table_error::writing_file, journal);
    if (mark == Mark::unsynced) {
        if (!step_write(fd, journal, 0, magic, sizeof magic))
            r.left = Left::change;  // the mark stays, and the change with it
        else if (!step_sync(fd, journal))
            r.left = Left::to_finish;  // the next taker finds the magic
        whole = r.left == Left::nothing;
    }
    return r;
}

}  // namespace table_journal::parts
