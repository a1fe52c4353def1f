#include "platform/tables/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/table_kit.h"

namespace {

TableWriteHook write_hook = nullptr;
DiskRecorder disk_recorder = nullptr;

struct Held {
    bool active = false;
    std::vector<HeldFile> files;
};

Held& held() {
    static Held h;
    return h;
}

HeldFile* find_held(dev_t device, ino_t inode) {
    for (HeldFile& f : held().files)
        if (!f.created && f.device == device && f.inode == inode) return &f;
    return nullptr;
}

// A file the change makes has no inode until the commit: it is known by its name.
HeldFile* find_made(const std::string& path) {
    if (!held().active) return nullptr;
    for (HeldFile& f : held().files)
        if (f.created && f.path == path) return &f;
    return nullptr;
}

// The held record of a file about to be written, made on its first write.
HeldFile* hold_file(int fd, const std::string& path, dev_t device, ino_t inode) {
    if (HeldFile* f = find_held(device, inode)) return f;
    struct stat st {};
    if (file_status::fstat_untimed(fd, &st) != 0) return nullptr;
    HeldFile f;
    f.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (f.fd < 0) return nullptr;
    f.path = path;
    f.device = device;
    f.inode = inode;
    f.start_size = f.kept = f.size = st.st_size;
    held().files.push_back(std::move(f));
    return &held().files.back();
}

// Puts bytes into the held regions, merging every region they overlap or touch.
void hold_bytes(HeldFile& f, std::int64_t offset, const std::uint8_t* data, std::size_t size) {
    std::int64_t end = offset + static_cast<std::int64_t>(size);
    auto first = f.regions.upper_bound(offset);
    if (first != f.regions.begin()) {
        auto before = std::prev(first);
        if (before->first + static_cast<std::int64_t>(before->second.size()) >= offset) first = before;
    }
    std::int64_t start = offset, stop = end;
    auto last = first;
    while (last != f.regions.end() && last->first <= end) {
        start = std::min(start, last->first);
        stop = std::max(stop, last->first + static_cast<std::int64_t>(last->second.size()));
        ++last;
    }
    f.size = std::max(f.size, end);
    // Bytes within one region or after it (records appended one by one) go
    // into it in place: it grows as a vector does, at a constant cost a byte
    // over the change, where copying it whole at each append would cost the
    // square of its length.
    if (last != first && std::next(first) == last && first->first == start) {
        std::vector<std::uint8_t>& bytes = first->second;
        if (bytes.size() < static_cast<std::size_t>(stop - start)) bytes.resize(static_cast<std::size_t>(stop - start));
        std::memcpy(bytes.data() + (offset - start), data, size);
        return;
    }
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(stop - start));
    for (auto it = first; it != last; ++it)
        std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
    std::memcpy(merged.data() + (offset - start), data, size);
    f.regions.erase(first, last);
    f.regions.emplace(start, std::move(merged));
}

void truncate_held(HeldFile& f, std::int64_t size) {
    f.size = size;
    f.kept = std::min(f.kept, size);
    auto it = f.regions.lower_bound(size);
    f.regions.erase(it, f.regions.end());
    if (!f.regions.empty()) {
        auto& [offset, bytes] = *f.regions.rbegin();
        if (offset + static_cast<std::int64_t>(bytes.size()) > size) bytes.resize(static_cast<std::size_t>(size - offset));
    }
}

// What a held file shows at [offset, offset + size): `got` bytes came from
// the file itself. Returns the number of bytes there are.
std::int64_t overlay(const HeldFile& f, std::int64_t offset, std::uint8_t* data, std::size_t size, std::int64_t got) {
    std::int64_t end = std::min(offset + static_cast<std::int64_t>(size), f.size);
    if (end <= offset) return 0;
    std::int64_t from_file = std::clamp(std::min(got, f.kept - offset), std::int64_t{0}, end - offset);
    std::memset(data + from_file, 0, static_cast<std::size_t>(end - offset - from_file));
    auto it = f.regions.upper_bound(offset);
    if (it != f.regions.begin()) --it;
    for (; it != f.regions.end() && it->first < end; ++it) {
        std::int64_t lo = std::max(offset, it->first);
        std::int64_t hi = std::min(end, it->first + static_cast<std::int64_t>(it->second.size()));
        if (lo < hi) std::memcpy(data + (lo - offset), it->second.data() + (lo - it->first), static_cast<std::size_t>(hi - lo));
    }
    return end - offset;
}

}  // namespace

void set_table_write_hook(TableWriteHook hook) { write_hook = hook; }

// A step starts with errno clear, so that a hook that refuses it without
// setting errno gives a plain failure rather than whatever came before.
bool table_write_allowed(const char* step, const std::string& path) {
    errno = 0;
    return !write_hook || write_hook(step, path);
}

void set_disk_recorder(DiskRecorder recorder) { disk_recorder = recorder; }

void record_disk_step(DiskStep::Kind kind, const std::string& path, std::int64_t offset) {
    if (disk_recorder) disk_recorder({kind, path, {}, offset, {}});
}

void record_disk_write(const std::string& path, std::int64_t offset, const void* data, std::size_t size) {
    if (disk_recorder)
        disk_recorder({DiskStep::Kind::write, path, {}, offset, std::string(static_cast<const char*>(data), size)});
}

void record_disk_rename(const std::string& from, const std::string& to) {
    if (disk_recorder) disk_recorder({DiskStep::Kind::rename, from, to, 0, {}});
}

void HeldFile::release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool hold_table_writes() {
    if (held().active) return false;
    held().active = true;
    return true;
}

bool table_writes_held() { return held().active; }

bool table_file_made(const std::string& path) { return find_made(path) != nullptr; }

std::vector<HeldFile> take_held_writes() {
    Held& h = held();
    h.active = false;
    return std::exchange(h.files, {});
}

TableFile::TableFile(int fd, std::string path, bool writable) : fd_(fd), path_(std::move(path)), writable_(writable) {
    struct stat st {};
    if (fd_ >= 0 && file_status::fstat_untimed(fd_, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

TableFile::~TableFile() {
    if (fd_ >= 0) ::close(fd_);
}

HeldFile* TableFile::held_file() const {
    if (!held().active) return nullptr;
    return fd_ < 0 ? find_made(path_) : find_held(device_, inode_);
}

// A file made during a change has a descriptor only once the change has
// made it on the disk: it is opened at its first use after the change ends.
bool TableFile::attach() const {
    if (fd_ >= 0 || held_file()) return true;
    fd_ = ::open(path_.c_str(), (writable_ ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || file_status::fstat_untimed(fd_, &st) != 0) return false;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

// Each operation starts with errno clear: a failure found without a call
// that sets it (a file not open for writing, one shorter than asked) has no cause.
bool TableFile::open(const std::string& path, FileAccess access, std::unique_ptr<TableFile>& out) {
    out.reset();
    errno = 0;
    const int writing = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = find_made(path) ? -1 : ::open(path.c_str(), writing);
    if (fd < 0 && access == FileAccess::create && errno == ENOENT) {
        if (held().active) {
            // Made inside a change, it comes into being only when the change
            // commits, under its journal: a crash before leaves no trace of it.
            HeldFile f;
            f.path = path;
            f.created = true;
            held().files.push_back(std::move(f));
        } else {
            fd = ::open(path.c_str(), writing | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) record_disk_step(DiskStep::Kind::create, path);
        }
    }
    bool writable = fd >= 0 || find_made(path);
    if (fd < 0 && access == FileAccess::read_or_write && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ELOOP))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !writable) return false;
    out.reset(new TableFile(fd, path, writable));
    if (access != FileAccess::create) return true;
    if (!out->truncate(0)) {
        out.reset();
        return false;
    }
    return true;
}

std::int64_t TableFile::size() const {
    errno = 0;
    if (const HeldFile* f = held_file()) return f->size;
    if (!attach()) return -1;
    struct stat st {};
    return file_status::fstat_untimed(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::int64_t TableFile::read_at(std::int64_t offset, void* data, std::size_t size) const {
    errno = 0;
    if (!attach()) return -1;
    std::int64_t got = fd_ < 0 ? 0 : file_bytes::read_at(fd_, offset, data, size);
    const HeldFile* f = got < 0 ? nullptr : held_file();
    return f ? overlay(*f, offset, static_cast<std::uint8_t*>(data), size, got) : got;
}

bool TableFile::read_whole_at(std::int64_t offset, void* data, std::size_t size) const {
    return read_at(offset, data, size) == static_cast<std::int64_t>(size);
}

bool TableFile::write_at(std::int64_t offset, const void* data, std::size_t size) {
    errno = 0;
    if (!writable_ || offset < 0 || !attach()) return false;
    if (held().active) {
        HeldFile* f = fd_ < 0 ? find_made(path_) : hold_file(fd_, path_, device_, inode_);
        if (!f) return false;
        hold_bytes(*f, offset, static_cast<const std::uint8_t*>(data), size);
        return true;
    }
    if (!table_write_allowed("write", path_) || !file_bytes::write_at(fd_, offset, data, size)) return false;
    record_disk_write(path_, offset, data, size);
    return true;
}

bool TableFile::truncate(std::int64_t size) {
    errno = 0;
    if (!writable_ || size < 0 || !attach()) return false;
    if (held().active) {
        HeldFile* f = fd_ < 0 ? find_made(path_) : hold_file(fd_, path_, device_, inode_);
        if (!f) return false;
        truncate_held(*f, size);
        return true;
    }
    if (!table_write_allowed("truncate", path_) || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
    record_disk_step(DiskStep::Kind::truncate, path_, size);
    return true;
}
