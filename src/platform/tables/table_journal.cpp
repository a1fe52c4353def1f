// The journal file. All integers are little-endian (least significant byte first).
//
//   OFFSET  SIZE  DESCRIPTION
//   0        8    "QUIZJNL1"
//   8        4    length of the intent, n
//   12       n    the intent, opaque bytes
//            4    number of files
//   then, for each file:
//            2    length of its name, m
//            m    its name within the journal's folder
//            8    its size before the change; -1: the change made the file
//            4    number of regions
//   then, for each region:
//            8    offset
//            4    length, k
//            k    the bytes the file held there before the change
//            8    FNV-1a hash of every byte before it
//   Bytes after the hash are left over from a longer journal and mean nothing.
//
// A journal that does not read back whole with its hash was cut short by a
// crash while it was written: nothing had been changed yet. One that replaces
// another (a replay's) is written under a second name and renamed into place.
//
// A committed change spends its journal: the first 8 bytes are zeroed and
// synced, which costs one sync where removing the file would cost a removal
// and a folder sync, and lets the next change write over it without making a
// new folder entry durable. A spent journal means nothing is unfinished; the
// program removes the ones it spent when it ends, with the set's lock.
#include "platform/tables/table_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <string_view>

#include "platform/tables/file_bytes.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_file.h"

namespace table_journal {
namespace {

using namespace file_bytes;

constexpr char magic[8] = {'Q', 'U', 'I', 'Z', 'J', 'N', 'L', '1'};
constexpr std::int64_t lock_check_us = 25'000;
constexpr std::int64_t patience_us = 1'000'000;

struct State;
void remove_spent_journals(State& s);

struct State {
    bool active = false;
    std::string journal;
    std::string intent;
    int lock_fd = -1;
    std::string lock_path;
    // The journals this program spent, by the lock that guards each.
    std::map<std::string, std::string> spent;
    ~State() { remove_spent_journals(*this); }
};

State& state() {
    static State s;
    return s;
}

Result fail(int error, const std::string& file, std::string detail = {}) { return {error, 0, file, std::move(detail)}; }

// A step on disk that failed, with the errno it left; called at once, before
// anything else can change errno.
Result fail_step(int error, const std::string& file, std::string detail = {}) {
    const int cause = errno;
    return {error, cause, file, std::move(detail)};
}

// "dir/" of "dir/NAME", "" for a bare name.
std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) { return path.substr(folder_of(path).size()); }

std::string temporary_name(const std::string& journal) { return journal + "-new"; }

bool same_folder(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    std::string fa = folder_of(a), fb = folder_of(b);
    return ::stat(fa.empty() ? "." : fa.c_str(), &x) == 0 && ::stat(fb.empty() ? "." : fb.c_str(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool exists_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

constexpr char spent_mark[sizeof magic] = {};

// What lies at a journal's name: nothing, a spent journal (a regular file that
// starts with the spent mark), or one that holds a change or was cut short.
enum class Kept { nothing, spent, pending };
Kept kept(const std::string& journal) {
    // Never waits on whatever lies there (a fifo).
    int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return exists_at(journal) ? Kept::pending : Kept::nothing;
    struct stat st {};
    char head[sizeof magic];
    bool is_spent = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_whole_at(fd, 0, head, sizeof head) &&
                    std::equal(head, head + sizeof head, spent_mark);
    ::close(fd);
    return is_spent ? Kept::spent : Kept::pending;
}

bool pending(const std::string& journal) { return kept(journal) == Kept::pending; }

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
    std::string folder = folder_of(path);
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

// ---- The journal's bytes.

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

void put16(std::string& out, std::uint32_t v) {
    std::uint8_t b[2];
    put_le16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}
void put32(std::string& out, std::uint32_t v) {
    std::uint8_t b[4];
    put_le32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

struct Region {
    std::int64_t offset = 0;
    std::string bytes;
};

struct FileRecord {
    std::string name;
    std::int64_t size = -1;
    std::vector<Region> regions;
};

struct Journal {
    std::string intent;
    std::vector<FileRecord> files;
};

std::string encode(const Journal& j) {
    std::string out(magic, sizeof magic);
    put32(out, static_cast<std::uint32_t>(j.intent.size()));
    out += j.intent;
    put32(out, static_cast<std::uint32_t>(j.files.size()));
    for (const FileRecord& f : j.files) {
        put16(out, static_cast<std::uint32_t>(f.name.size()));
        out += f.name;
        put64(out, static_cast<std::uint64_t>(f.size));
        put32(out, static_cast<std::uint32_t>(f.regions.size()));
        for (const Region& r : f.regions) {
            put64(out, static_cast<std::uint64_t>(r.offset));
            put32(out, static_cast<std::uint32_t>(r.bytes.size()));
            out += r.bytes;
        }
    }
    put64(out, fnv1a(out));
    return out;
}

// Reads the journal's bytes back, refusing anything a complete journal of ours cannot hold.
class Decoder {
public:
    explicit Decoder(const std::string& bytes) : bytes_(bytes) {}

    bool decode(Journal& j) {
        if (bytes_.size() < sizeof magic + 8 || bytes_.compare(0, sizeof magic, magic, sizeof magic) != 0) return false;
        pos_ = sizeof magic;
        if (!text(u32(), j.intent)) return false;
        for (std::uint32_t n = u32(); ok_ && n > 0; --n) {
            FileRecord f;
            if (!text(u16(), f.name)) return false;
            f.size = static_cast<std::int64_t>(u64());
            if (f.name.empty() || f.name.find('/') != std::string::npos || f.name == "." || f.name == ".." ||
                f.size < -1)
                return false;
            for (std::uint32_t k = u32(); ok_ && k > 0; --k) {
                Region r;
                r.offset = static_cast<std::int64_t>(u64());
                if (!text(u32(), r.bytes) || r.offset < 0 || r.offset + static_cast<std::int64_t>(r.bytes.size()) > f.size)
                    return false;
                f.regions.push_back(std::move(r));
            }
            j.files.push_back(std::move(f));
        }
        const std::size_t end = pos_;
        const std::uint64_t stored = u64();
        return ok_ && stored == fnv1a(std::string_view(bytes_).substr(0, end));
    }

private:
    std::uint64_t take(std::size_t n) {
        if (!ok_ || bytes_.size() - pos_ < n) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += n;
        return v;
    }
    std::uint32_t u16() { return static_cast<std::uint32_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    bool text(std::size_t n, std::string& out) {
        if (!ok_ || bytes_.size() - pos_ < n) return ok_ = false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }

    std::string bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// ---- Commit.

struct HeldFiles {
    std::vector<HeldFile> files;
    ~HeldFiles() {
        for (HeldFile& f : files) f.release();
    }
};

// A file the change leaves exactly as it was.
bool unchanged(const HeldFile& f) {
    return !f.created && f.regions.empty() && f.size == f.start_size && f.kept == f.start_size;
}

// The original bytes of everything the held writes change. Held bytes that
// equal the file's are dropped first: they change nothing, and would cost a
// write and a sync (a record rewritten as it was, a file not changed at all).
Result originals(std::vector<HeldFile>& files, Journal& j) {
    for (HeldFile& f : files) {
        if (!same_folder(f.path, state().journal))
            return fail(table_error::writing_file, f.path, "Not beside the journal " + state().journal);
        if (f.created && exists_at(f.path)) {  // taken since the change made it
            errno = EEXIST;
            return fail_step(table_error::writing_file, f.path);
        }
        FileRecord record{name_of(f.path), f.created ? -1 : f.start_size, {}};
        // The file's bytes before the change at [from, to), kept in the journal.
        auto keep = [&](std::int64_t from, std::int64_t to) -> const Region* {
            Region r{from, std::string(static_cast<std::size_t>(to - from), '\0')};
            errno = 0;  // a file found shorter than it was sets none
            if (!read_whole_at(f.fd, from, r.bytes.data(), r.bytes.size())) return nullptr;
            record.regions.push_back(std::move(r));
            return &record.regions.back();
        };
        for (auto it = f.regions.begin(); it != f.regions.end();) {
            const std::int64_t offset = it->first, end = offset + static_cast<std::int64_t>(it->second.size());
            const std::int64_t to = std::min(end, f.kept);  // beyond: new bytes, or the tail kept below
            const Region* old = f.created || offset >= to ? nullptr : keep(offset, to);
            if (!f.created && offset < to && !old) return fail_step(table_error::reading_file, f.path, "Journal");
            if (old && to == end && std::equal(old->bytes.begin(), old->bytes.end(), it->second.begin())) {
                record.regions.pop_back();
                it = f.regions.erase(it);
            } else {
                ++it;
            }
        }
        if (!f.created && f.kept < f.start_size && !keep(f.kept, f.start_size))
            return fail_step(table_error::reading_file, f.path, "Journal");
        if (!unchanged(f)) j.files.push_back(std::move(record));
    }
    return {};
}

// Writes the journal and makes it and its folder entry durable. A spent
// journal is written over in place: its folder entry is durable already. A
// journal that holds a change (a replay replaces the one it finishes) is
// replaced whole: the new one is written under a second name and renamed over
// it, so that one of them is always there complete.
Result write_journal(const std::string& journal, const std::string& bytes) {
    const Kept there = kept(journal);
    const bool replacing = there == Kept::pending, reusing = there == Kept::spent;
    const std::string target = replacing ? temporary_name(journal) : journal;
    if (replacing && !step_remove(target)) return fail_step(table_error::writing_file, target);
    const int flags = reusing ? O_WRONLY | O_NOFOLLOW | O_CLOEXEC : O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(target.c_str(), flags, 0644);
    if (fd < 0) return fail_step(table_error::opening_file, target);
    if (!reusing) record_disk_step(DiskStep::Kind::create, target);
    const bool written = step_write(fd, target, 0, bytes.data(), bytes.size()) && step_sync(fd, target);
    Result r = written ? Result{} : fail_step(table_error::writing_file, journal);
    if (!written && reusing) write_at(fd, 0, spent_mark, sizeof spent_mark);  // whatever part was written means nothing
    ::close(fd);
    if (written && replacing && !step_rename(target, journal)) r = fail_step(table_error::writing_file, journal);
    if (!r) {
        if (!reusing) ::unlink(target.c_str());
        return r;
    }
    if (!reusing && !step_sync_folder(journal)) {
        // Not known to be durable: the change is not made. A replaced journal
        // stays, its intent still to be carried out.
        r = fail_step(table_error::writing_file, journal, "Folder");
        if (!replacing) ::unlink(journal.c_str());
    }
    return r;
}

// The files the change makes come first, so that a name taken since stops
// the change before any file is touched. Every file is written first and
// synced after: the first sync then commits the file system's record of all
// their new sizes at once. The new files' names are made durable before the
// journal is spent: once it is, nothing takes them away again.
Result apply(std::vector<HeldFile>& files) {
    const HeldFile* made = nullptr;
    for (HeldFile& f : files) {
        if (!f.created) continue;
        if (!step_create(f)) return fail_step(table_error::writing_file, f.path);
        made = &f;
    }
    for (const HeldFile& f : files) {
        if (unchanged(f)) continue;
        // Bytes the change cut off read as zeros where it wrote nothing after.
        if (f.kept < f.start_size && !step_truncate(f.fd, f.path, f.kept)) return fail_step(table_error::writing_file, f.path);
        for (const auto& [offset, bytes] : f.regions)
            if (!step_write(f.fd, f.path, offset, bytes.data(), bytes.size()))
                return fail_step(table_error::writing_file, f.path);
        struct stat st {};
        if (::fstat(f.fd, &st) != 0 || (st.st_size != f.size && !step_truncate(f.fd, f.path, f.size)))
            return fail_step(table_error::writing_file, f.path);
    }
    for (const HeldFile& f : files)
        if (!unchanged(f) && !step_sync(f.fd, f.path)) return fail_step(table_error::writing_file, f.path);
    if (made && !step_sync_folder(made->path)) return fail_step(table_error::writing_file, made->path, "Folder");
    return {};
}

// A file the change was to make but did not (its name was taken) is not the
// change's to remove when it is undone.
void forget_unmade(Journal& j, const std::vector<HeldFile>& files) {
    for (const HeldFile& f : files)
        if (f.created && f.fd < 0)
            std::erase_if(j.files, [&](const FileRecord& r) { return r.size < 0 && r.name == name_of(f.path); });
}

Result remove_journal(const std::string& journal) {
    if (!step_remove(journal) || !step_sync_folder(journal)) return fail_step(table_error::writing_file, journal);
    return {};
}

Result roll_back(const std::string& journal_path, const Journal& j);

// After the files were touched: the original bytes go back at once, and the
// journal with them, unless the change carries an intent (the next taker
// carries it out again) or they could not all go back (the next taker puts
// them back). r is the failure; what it left is set.
Result undo(Result r, const std::string& journal, const Journal& j) {
    const bool back = static_cast<bool>(roll_back(journal, j));
    r.left = back && j.intent.empty() ? Left::nothing : Left::to_finish;
    if (r.left == Left::nothing) remove_journal(journal);  // one left behind puts back the same bytes
    return r;
}

// Marks the journal spent once every file is durable. A change that carries an
// intent is made once its journal is durable: should a crash of the machine
// lose the mark, the next taker puts the original bytes back and carries the
// intent out again, to the same end; so only a change without one waits for
// the mark to be durable. A journal that cannot be spent is undone at once,
// as when the files cannot be written, so that what the failure leaves is
// known.
Result spend_journal(const std::string& journal, const Journal& j) {
    int fd = ::open(journal.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool whole = true;
    Result r = fd >= 0 ? spend(fd, journal, j.intent.empty(), whole) : fail_step(table_error::writing_file, journal);
    if (fd >= 0) ::close(fd);
    if (!r) return whole ? undo(r, journal, j) : r;
    if (!state().lock_path.empty()) state().spent[state().lock_path] = journal;
    return {};
}

// With each set's lock, when no other program holds it: a spent journal
// needs no folder sync to go, as one that comes back means nothing.
void remove_spent_journals(State& s) {
    for (const auto& [lock_path, journal] : s.spent) {
        const bool ours = s.lock_fd >= 0 && s.lock_path == lock_path;
        int fd = ours ? -1 : ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
        if ((ours || (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)) && kept(journal) == Kept::spent) unlink_recorded(journal);
        if (fd >= 0) ::close(fd);
    }
    s.spent.clear();
}

// ---- Recovery.

Result read_journal(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(table_error::opening_file, path);
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        ok = read_whole_at(fd, 0, bytes.data(), bytes.size());
    }
    ::close(fd);
    return ok ? Result{} : fail(table_error::reading_file, path, "Journal");
}

// Puts one file back as the journal holds it.
Result restore(const std::string& folder, const FileRecord& f) {
    std::string path = folder + f.name;
    if (f.size < 0) return step_remove(path) ? Result{} : fail_step(table_error::writing_file, path);
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail_step(table_error::opening_file, path, "Journal");
    bool ok = true;
    for (const Region& r : f.regions) ok = ok && step_write(fd, path, r.offset, r.bytes.data(), r.bytes.size());
    ok = ok && step_truncate(fd, path, f.size) && step_sync(fd, path);
    Result r = ok ? Result{} : fail_step(table_error::writing_file, path, "Journal");
    ::close(fd);
    return r;
}

Result roll_back(const std::string& journal_path, const Journal& j) {
    std::string folder = folder_of(journal_path);
    for (const FileRecord& f : j.files)
        if (Result r = restore(folder, f); !r) return r;
    if (!step_sync_folder(journal_path)) return fail_step(table_error::writing_file, journal_path, "Folder");
    return {};
}

// ---- Placing files made elsewhere.

// rename that fails with EEXIST when to is taken. File systems without
// RENAME_NOREPLACE (NFS) get the same from a hard link.
bool rename_new(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE  // not in every C library (the browser's has none)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool step_move(const Move& m, bool replacing) {
    if (replacing) return step_rename(m.from, m.to);
    if (!table_write_allowed("rename", m.to) || !rename_new(m.from, m.to)) return false;
    record_disk_rename(m.from, m.to);  // a link and an unlink where the file system has no RENAME_NOREPLACE
    return true;
}

// What each name holds before the move: nothing (-1), or a regular file's bytes, whole.
Result record_names(const std::string& journal, const std::vector<Move>& moves, Journal& j) {
    for (const Move& m : moves) {
        if (!same_folder(m.to, journal)) return fail(table_error::writing_file, m.to, "Not beside the journal " + journal);
        FileRecord r{name_of(m.to), -1, {}};
        struct stat st {};
        if (::lstat(m.to.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return fail(table_error::writing_file, m.to, "Not a file");
            r.size = st.st_size;
            Region whole{0, std::string(static_cast<std::size_t>(st.st_size), '\0')};
            int fd = ::open(m.to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            bool read = fd >= 0 && read_whole_at(fd, 0, whole.bytes.data(), whole.bytes.size());
            if (fd >= 0) ::close(fd);
            if (!read) return fail(table_error::reading_file, m.to, "Journal");
            r.regions.push_back(std::move(whole));
        } else if (errno != ENOENT) {
            return fail_step(table_error::opening_file, m.to);
        }
        j.files.push_back(std::move(r));
    }
    return {};
}

// The journal of a placement, open and locked: a spent one, or a new one (made).
int open_locked_journal(const std::string& journal, bool& made) {
    made = !exists_at(journal);
    int flags = made ? O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC : O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(journal.c_str(), flags, 0644);
    if (fd >= 0 && made) record_disk_step(DiskStep::Kind::create, journal);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (made) unlink_recorded(journal);
        return -1;
    }
    return fd;
}

// Makes the files about to be moved durable, and their names where they are
// now: a name given in the set must never lead to bytes a power cut can take.
Result sync_sources(const std::vector<Move>& moves) {
    std::map<std::string, std::string> folders;  // each folder, by one file in it
    for (const Move& m : moves) {
        int fd = ::open(m.from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool synced = fd >= 0 && step_sync(fd, m.from);
        if (fd >= 0) ::close(fd);
        if (!synced) return fail_step(table_error::writing_file, m.from);
        folders.emplace(folder_of(m.from), m.from);
    }
    for (const auto& [folder, file] : folders)
        if (!step_sync_folder(file)) return fail_step(table_error::writing_file, file, "Folder");
    return {};
}

// Puts back what the first `done` moves replaced or took; true when all is as it was.
bool undo_moves(const std::string& journal, const Journal& j, std::size_t done) {
    bool ok = true;
    for (std::size_t i = done; i-- > 0;) ok = restore(folder_of(journal), j.files[i]) && ok;
    return ok && step_sync_folder(journal);
}

// After a placement failed, its journal whole: what the first `done` moves
// replaced or took goes back, and the journal is spent then. What is left.
Left put_back_names(int fd, const std::string& journal, const Journal& j, std::size_t done, const std::string& lock) {
    if (done > 0 && !undo_moves(journal, j, done)) return Left::to_finish;
    bool whole = true;
    if (spend(fd, journal, true, whole)) state().spent[lock] = journal;
    return Left::nothing;  // a journal left unspent puts back the bytes there are now
}

std::int64_t now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000LL + ts.tv_nsec / 1000;
}

void sleep_until_us(std::int64_t deadline) {
    timespec ts{static_cast<time_t>(deadline / 1'000'000), static_cast<long>(deadline % 1'000'000) * 1000};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// Whether the journal holds a change for the next taker to finish (one cut
// short means nothing).
bool holds_change(const std::string& journal) {
    std::string bytes;
    Journal j;
    return pending(journal) && read_journal(journal, bytes) && Decoder(bytes).decode(j);
}

Result start(const std::string& journal_path, const std::string& intent) {
    State& s = state();
    if (s.active || !hold_table_writes()) return fail(table_error::writing_file, journal_path, "A change is already open");
    s.active = true;
    s.journal = journal_path;
    s.intent = intent;
    return {};
}

}  // namespace

Result begin(const std::string& journal_path, const std::string& intent) {
    if (pending(journal_path))
        return fail(table_error::writing_file, journal_path, "An unfinished change is waiting");
    return start(journal_path, intent);
}

bool active() { return state().active; }

Result commit() {
    State& s = state();
    if (!s.active) return {};
    s.active = false;
    HeldFiles held{take_held_writes()};
    Journal j{s.intent, {}};
    Result r = originals(held.files, j);
    if (r && j.files.empty() && pending(s.journal)) r = remove_journal(s.journal);  // a replay that changes nothing
    if (r && j.files.empty()) return r;
    if (r) r = write_journal(s.journal, encode(j));
    if (!r) {
        // No file was touched (those it makes are not made yet); a replay
        // leaves the journal it was to replace.
        if (holds_change(s.journal)) r.left = Left::to_finish;
        return r;
    }
    r = apply(held.files);
    if (r) return spend_journal(s.journal, j);
    forget_unmade(j, held.files);
    return undo(r, s.journal, j);
}

void abandon() {
    State& s = state();
    if (!s.active) return;
    s.active = false;
    HeldFiles held{take_held_writes()};  // the files it makes were never on the disk
}

Result recover(const std::string& journal_path, const Replay& replay, bool& recovered) {
    recovered = false;
    std::string temporary = temporary_name(journal_path);
    if (exists_at(temporary) && !step_remove(temporary)) return fail_step(table_error::writing_file, temporary);
    if (!pending(journal_path)) return {};
    recovered = true;
    std::string bytes;
    if (Result r = read_journal(journal_path, bytes); !r) return r;
    Journal j;
    // One that does not read back whole was cut short by a crash in the middle of writing it.
    if (!Decoder(bytes).decode(j)) return remove_journal(journal_path);
    if (Result r = roll_back(journal_path, j); !r) return r;
    if (j.intent.empty() || !replay) return remove_journal(journal_path);
    if (Result r = start(journal_path, j.intent); !r) return r;
    // A replay that leaves by an exception (a test's program exit) drops its change.
    struct DropUnlessCommitted {
        ~DropUnlessCommitted() { abandon(); }
    } drop;
    if (replay(j.intent) != 0) {
        abandon();
        return fail(table_error::writing_file, journal_path, "The unfinished change could not be carried out");
    }
    return commit();
}

Result place(const std::string& journal_path, const std::vector<Move>& moves) {
    if (moves.empty()) return {};
    if (pending(journal_path)) return fail(table_error::writing_file, journal_path, "An unfinished change is waiting");
    bool made = false;
    int journal_fd = open_locked_journal(journal_path, made);
    if (journal_fd < 0) return fail_step(table_error::opening_file, journal_path);
    int lock_fd = ::open(moves[0].from.c_str(), O_RDONLY | O_CLOEXEC);  // nobody else knows it yet
    Journal j;
    Result r = lock_fd >= 0 && ::flock(lock_fd, LOCK_EX) == 0 ? record_names(journal_path, moves, j)
                                                              : fail_step(table_error::opening_file, moves[0].from);
    if (r) r = sync_sources(moves);
    if (r) {
        // Its folder is synced even when the journal was there before: the
        // name of a spent one a failed placement left may not be durable.
        const std::string bytes = encode(j);
        bool durable = step_write(journal_fd, journal_path, 0, bytes.data(), bytes.size()) &&
                       step_sync(journal_fd, journal_path) && step_sync_folder(journal_path);
        if (!durable) r = fail_step(table_error::writing_file, journal_path);
    }
    std::size_t done = 0;
    while (r && done < moves.size() && step_move(moves[done], j.files[done].size >= 0)) ++done;
    if (r && (done < moves.size() || !step_sync_folder(journal_path)))
        r = fail_step(table_error::writing_file, moves[std::min(done, moves.size() - 1)].to);
    // Spent once every file has its name; after a failure once every move is undone.
    bool whole = true;
    if (r) r = spend(journal_fd, journal_path, true, whole);
    if (r) state().spent[moves[0].to] = journal_path;
    else if (whole) r.left = put_back_names(journal_fd, journal_path, j, done, moves[0].to);
    if (lock_fd >= 0) ::close(lock_fd);
    ::close(journal_fd);
    return r;
}

Result finish_unplaced(const std::string& journal_path, const std::string& lock_path, bool& other) {
    other = false;
    if (!pending(journal_path) || exists_at(lock_path)) return {};
    bool made = false;
    int fd = open_locked_journal(journal_path, made);
    if (fd < 0) return fail(table_error::opening_file, journal_path, "Another program is at work on it");
    std::string bytes;
    Result r = read_journal(journal_path, bytes);
    Journal j;
    bool placing = !Decoder(bytes).decode(j) ||  // cut short: nothing was moved yet
                   std::all_of(j.files.begin(), j.files.end(), [](const FileRecord& f) { return f.size < 0; });
    other = r && !placing;
    if (r && placing) r = remove_journal(journal_path);
    ::close(fd);
    return r;
}

bool unfinished(const std::string& journal_path) {
    return pending(journal_path) || exists_at(temporary_name(journal_path));
}

namespace {
// Whether fd is still the file at path: a set made anew (quizmake new --force)
// puts a new file at the lock's name, and its lock is the one that counts.
bool still_named(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// One try at a lock, never waiting: taken, held by another program, or failed.
enum class Try { taken, held, failed };
struct LockKind {
    int open_flags;
    Try (*try_on)(int fd);
};

// Opens the file at path and locks it. A blocking lock cannot be timed, so
// while another program holds it the lock is asked for again at fixed
// deadlines, sleeping in between; after a second, and at every check after
// that, waiting is called. Unless patient, gives up at once (busy). The
// descriptor that holds the lock, or -1.
int take_lock(const std::string& path, const LockKind& kind, bool patient, const std::function<void(bool)>& waiting,
              Result& r, bool& busy) {
    busy = false;
    const std::int64_t started = now_us();
    std::int64_t deadline = started;
    bool told = false;
    for (;;) {
        int fd = ::open(path.c_str(), kind.open_flags | O_CLOEXEC);
        if (fd < 0) {
            r = fail(table_error::opening_file, path);
            return -1;
        }
        Try t = kind.try_on(fd);
        if (t == Try::taken && still_named(fd, path)) return fd;
        ::close(fd);
        if (t == Try::taken) continue;  // taken on a file no longer at its name: at once on the one there now
        if (t == Try::failed) {
            r = fail(table_error::opening_file, path, "Lock");
            return -1;
        }
        if (!patient) {
            busy = true;
            return -1;
        }
        if (now_us() - started >= patience_us && waiting) {
            waiting(!told);
            told = true;
        }
        deadline = std::max(deadline + lock_check_us, now_us());
        sleep_until_us(deadline);
    }
}

Try try_flock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Try::taken;
    return errno == EWOULDBLOCK || errno == EINTR ? Try::held : Try::failed;
}

// The use lock is a lock on one byte far past anything a table holds: an
// open file description's lock, which flock never meets and which stays
// while other descriptors of the file are closed. The browser's C library
// names it, but its files lock nothing (its machine holds them instead).
#if defined(F_OFD_SETLK) && !defined(__EMSCRIPTEN__)
constexpr off_t use_byte = 0x7FFFFFFF;

Try try_byte_lock(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = use_byte;
    range.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return Try::taken;
    return errno == EAGAIN || errno == EACCES || errno == EINTR ? Try::held : Try::failed;
}
#else
Try try_byte_lock(int, short) { return Try::taken; }
#endif

Try try_shared_use(int fd) { return try_byte_lock(fd, F_RDLCK); }
Try try_sole_use(int fd) { return try_byte_lock(fd, F_WRLCK); }  // a write lock needs a descriptor that may write

int use_fd = -1;
}  // namespace

Result lock(const std::string& path, const std::function<void(bool)>& waiting) {
    State& s = state();
    if (s.lock_fd >= 0) return fail(table_error::opening_file, path, "Already locked");
    Result r;
    bool busy = false;
    int fd = take_lock(path, {O_RDONLY, try_flock}, true, waiting, r, busy);
    if (fd < 0) return r;
    s.lock_fd = fd;
    s.lock_path = path;
    return {};
}

Result use(const std::string& path, Use how, bool wait, const std::function<void(bool)>& waiting, bool& busy) {
    if (locked()) return fail(table_error::opening_file, path, "Used while locked");
    stop_using();
    const LockKind kind = how == Use::shared ? LockKind{O_RDONLY, try_shared_use} : LockKind{O_RDWR, try_sole_use};
    Result r;
    use_fd = take_lock(path, kind, wait, waiting, r, busy);
    return r;
}

void stop_using() {
    if (use_fd >= 0) ::close(use_fd);
    use_fd = -1;
}

void remove_spent() { remove_spent_journals(state()); }

bool spent_left() { return !state().spent.empty(); }

void unlock() {
    State& s = state();
    if (s.lock_fd < 0) return;
    ::close(s.lock_fd);  // closing the only descriptor lets go of the lock
    s.lock_fd = -1;
}

bool locked() { return state().lock_fd >= 0; }

}  // namespace table_journal
