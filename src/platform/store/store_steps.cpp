// Every step the store takes on the disk: each is asked of the table kit's
// write hook first (so that a test can fail or kill it) and recorded once it
// is done (so that a test can rebuild what a power cut leaves).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/paths.h"
#include "platform/store/journal_parts.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"

namespace table_journal::parts {

using namespace file_bytes;

Result fail(int error, const std::string& file, std::string detail) { return {error, 0, file, std::move(detail)}; }

Result fail_step(int error, const std::string& file, std::string detail) {
    const int cause = errno;
    return {error, cause, file, std::move(detail)};
}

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
    const std::string folder = path_folder(path).empty() ? "." : path_folder(path);
    if (!table_write_allowed("sync folder", folder)) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (ok) record_disk_step(DiskStep::Kind::sync_folder, folder);
    return ok;
}

bool step_write(int fd, const std::string& path, std::int64_t offset, const void* data, std::size_t size) {
    if (!table_write_allowed("write", path) || !write_at(fd, offset, data, size)) return false;
    record_disk_write(path, offset, data, size);
    return true;
}

bool step_truncate(int fd, const std::string& path, std::int64_t size) {
    if (!table_write_allowed("truncate", path) || ::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    record_disk_step(DiskStep::Kind::truncate, path, size);
    return true;
}

bool step_remove(const std::string& path) {
    if (!table_write_allowed("remove", path)) return false;
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    record_disk_step(DiskStep::Kind::remove, path);
    return true;
}

bool step_rename(const std::string& from, const std::string& to) {
    if (!table_write_allowed("rename", to) || ::rename(from.c_str(), to.c_str()) != 0) return false;
    record_disk_rename(from, to);
    return true;
}

// rename that fails with EEXIST when to is taken. File systems without
// RENAME_NOREPLACE (NFS) get the same from a hard link.
bool rename_new(const std::string& from, const std::string& to) {
    if (!table_write_allowed("rename", to)) return false;
#ifdef RENAME_NOREPLACE  // not in every C library (the browser's has none)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        record_disk_rename(from, to);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    record_disk_rename(from, to);
    return true;
}

}  // namespace table_journal::parts
