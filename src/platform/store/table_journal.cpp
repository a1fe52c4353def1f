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
// A journal is read only where it is a regular file with one name, and is read
// front to back in pieces, never whole: what it costs is bounded whatever its
// file claims. Every field is checked as it comes in against what a change of
// the set can hold (table_limits.h): it may name only the set's own files,
// each once, with a size a table or index can have and regions that lie in
// order within it. One that is whole but breaks these rules, or anything else
// at the journal's name, is refused and left where it is, untouched.
//
// A committed change spends its journal: the first 8 bytes are zeroed and
// synced, which costs one sync where removing the file would cost a removal
// and a folder sync, and lets the next change write over it without making a
// new folder entry durable. A spent journal means nothing is unfinished; the
// program removes the ones it spent when it ends, with the set's lock.
#include "platform/store/table_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>

#include "platform/machine.h"
#include "platform/paths.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_limits.h"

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
    std::string to_replay;  // the journal recover left for a change to replace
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

std::string temporary_name(const std::string& journal) { return journal + "-new"; }

bool same_folder(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    std::string fa = path_folder(a), fb = path_folder(b);
    return ::stat(fa.empty() ? "." : fa.c_str(), &x) == 0 && ::stat(fb.empty() ? "." : fb.c_str(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool exists_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

constexpr char spent_mark[sizeof magic] = {};

// ---- What lies at a journal's name.

// A journal file held open while it is read.
struct JournalFile {
    int fd = -1;
    struct stat st {};
    JournalFile() = default;
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    ~JournalFile() {
        if (fd >= 0) ::close(fd);
    }
};

std::string kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "a file of " + std::to_string(st.st_size) + " bytes";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

Look refused(Look l, std::string fault) {
    l.kind = Look::unusable;
    l.fault = std::move(fault);
    return l;
}

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The first look, at no more than the first 8 bytes: nothing there, a spent
// journal, one to read on (unfinished until its hash is checked), one cut
// short before its eighth byte, or something no journal of ours can be. Only
// a regular file with one name is opened, never through a symbolic link nor
// waiting on a FIFO; file keeps it open.
Look first_look(const std::string& journal, JournalFile& file) {
    Look l;
    struct stat named {};
    if (::lstat(journal.c_str(), &named) != 0)
        return errno == ENOENT ? l : refused(l, system_error("Cannot be looked at"));
    l.what = kind_of(named);
    if (!S_ISREG(named.st_mode)) return refused(l, "Is " + l.what + ", not a journal");
    if (named.st_nlink != 1)
        return refused(l, "Has " + std::to_string(named.st_nlink) + " names (hard links): it is never written through");
    file.fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &file.st) != 0) return refused(l, system_error("Cannot be read"));
    if (file.st.st_dev != named.st_dev || file.st.st_ino != named.st_ino || file.st.st_nlink != 1)
        return refused(l, "Changed while it was looked at");
    char head[sizeof magic] = {};
    const std::int64_t got = read_at(file.fd, 0, head, sizeof head);
    if (got < 0) return refused(l, system_error("Cannot be read"));
    const std::string_view start(head, static_cast<std::size_t>(got));
    const bool whole_head = got == sizeof head;
    if (whole_head && start == std::string_view(spent_mark, sizeof spent_mark)) l.kind = Look::spent;
    else if (start == std::string_view(magic, start.size())) l.kind = whole_head ? Look::unfinished : Look::cut_short;
    else if (!whole_head && start.find_first_not_of('\0') == std::string_view::npos) l.kind = Look::cut_short;
    else return refused(l, "Does not begin as a journal does");
    return l;
}

// What lies at a journal's name: nothing, a spent journal (a regular file with
// one name that starts with the spent mark), or something else: a journal
// that holds a change or was cut short, or what cannot be one.
enum class Kept { nothing, spent, pending };
Kept kept(const std::string& journal) {
    JournalFile file;
    const Look::Kind kind = first_look(journal, file).kind;
    return kind == Look::nothing ? Kept::nothing : kind == Look::spent ? Kept::spent : Kept::pending;
}

// Opens the journal at its name to write it in place (over a spent one, or
// to lock one a placement left): only a regular file with one name, never
// through a symbolic link or a hard link, never a FIFO.
int open_in_place(const std::string& journal, int flags) {
    int fd = ::open(journal.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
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

// ---- The journal's bytes.

constexpr std::uint64_t fnv_basis = 14695981039346656037ull;

// The hash of bytes, or of what came before them and then them (h: the hash so far).
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = fnv_basis) {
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

// ---- Putting files back.

// Puts files back one after another as a journal holds them: a file the change
// made is removed; any other gets its old bytes and its old size back, and is
// synced. After the first failure nothing more is done, and result() tells it.
class Restorer {
public:
    Restorer() = default;
    ~Restorer() { close(); }
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    // path: the set's own file, as the set names it.
    void begin(const std::string& path, std::int64_t size) {
        if (!result_) return;
        path_ = path;
        size_ = size;
        if (size < 0) {
            if (!step_remove(path_)) result_ = fail_step(table_error::writing_file, path_);
            return;
        }
        fd_ = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            result_ = fail_step(table_error::opening_file, path_, "Journal");
    }
    void write(std::int64_t offset, const char* data, std::size_t size) {
        if (result_ && !step_write(fd_, path_, offset, data, size))
            result_ = fail_step(table_error::writing_file, path_, "Journal");
    }
    void finish() {
        if (result_ && fd_ >= 0 && !(step_truncate(fd_, path_, size_) && step_sync(fd_, path_)))
            result_ = fail_step(table_error::writing_file, path_, "Journal");
        close();
    }
    const Result& result() const { return result_; }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string path_;
    std::int64_t size_ = -1;
    int fd_ = -1;
    Result result_;
};

// ---- Reading a journal back.

// The set's files: each as a journal may name it (last path component, upper
// case), and the file that is opened for it, found as the set finds its own
// (the exact name first), never by the spelling a journal carries: beside
// QUIZ.HOF, a journal's "quiz.hof" reaches QUIZ.HOF and nothing else.
struct Member {
    std::string key, path;
};
using Members = std::vector<Member>;
Members member_keys(const std::vector<std::string>& files, const std::string& journal) {
    Members members;
    for (const std::string& f : files) {
        const std::string named = path_folder(f).empty() ? path_folder(journal) + f : f;
        const FoundFile found = find_table_file(named);
        members.push_back({upper_file_name(path_name(f)), found.outcome == FoundFile::found ? found.path : named});
    }
    return members;
}
const Member* member_named(const Members& members, const std::string& name) {
    const std::string key = upper_file_name(name);
    const auto it = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
    return it == members.end() ? nullptr : &*it;
}

// A name from a journal as a message shows it: a hostile one may be long.
std::string shown(const std::string& name) { return name.size() <= 40 ? name : name.substr(0, 40) + "..."; }

constexpr std::size_t read_piece = 64 * 1024;
constexpr std::size_t ranges_kept = 8;  // of each file, for look()

// Reads a journal front to back through its hash, in pieces: what it costs is
// bounded whatever the file claims. Each field is checked as it comes in; a
// fault counts only when the journal turns out whole (in one cut short by a
// crash any bytes may follow the part written), so the first is noted in
// look.fault and the reading goes on. With a restorer, each file is put back
// as its regions go by.
class Walk {
public:
    Walk(const JournalFile& file, const Members& members, Look& look, Restorer* restorer)
        : fd_(file.fd), size_(file.st.st_size), members_(members), look_(look), restorer_(restorer),
          buffer_(read_piece) {}

    // True when the journal is whole: every field there, and the hash right.
    bool run() {
        std::uint64_t count = 0;
        if (!take(sizeof magic, {}) || !intent() || !number(4, count)) return false;
        if (count > members_.size())
            fault("Names " + std::to_string(count) + " files; the set has " + std::to_string(members_.size()));
        for (std::uint64_t i = 0; i < count; ++i)
            if (!file(i)) return false;
        const std::uint64_t computed = hash_;
        std::uint64_t stored = 0;
        return number(8, stored, false) && stored == computed;
    }
    int read_error() const { return read_error_; }  // errno, 0 when none

private:
    using Use = std::function<void(const char*, std::size_t)>;

    // Passes the next n bytes to use, piece by piece, hashed unless told not
    // to; false when the file holds fewer.
    bool take(std::uint64_t n, const Use& use, bool hashed = true) {
        if (n > static_cast<std::uint64_t>(size_ - pos_)) return false;
        while (n > 0) {
            if (at_ == end_) {
                const auto want = static_cast<std::size_t>(std::min<std::int64_t>(read_piece, size_ - pos_));
                const std::int64_t got = read_at(fd_, pos_, buffer_.data(), want);
                if (got < 0) read_error_ = errno;
                if (got <= 0) return false;
                at_ = 0;
                end_ = static_cast<std::size_t>(got);
            }
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
            const char* p = buffer_.data() + at_;
            if (hashed) hash_ = fnv1a(std::string_view(p, piece), hash_);
            if (use) use(p, piece);
            at_ += piece;
            pos_ += static_cast<std::int64_t>(piece);
            n -= piece;
        }
        return true;
    }
    bool number(int width, std::uint64_t& v, bool hashed = true) {
        v = 0;
        int shift = 0;
        return take(static_cast<std::uint64_t>(width), [&](const char* p, std::size_t k) {
            for (std::size_t i = 0; i < k; ++i, shift += 8) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << shift;
        }, hashed);
    }
    void fault(const std::string& why) {
        if (look_.fault.empty()) look_.fault = why;
    }

    bool intent() {
        std::uint64_t n = 0;
        if (!number(4, n)) return false;
        const bool kept = n <= static_cast<std::uint64_t>(table_limits::largest_intent);
        if (!kept)
            fault("Its intent is " + std::to_string(n) + " bytes; a change carries at most " +
                  std::to_string(table_limits::largest_intent));
        return take(n, kept ? Use([&](const char* p, std::size_t k) { look_.intent.append(p, k); }) : Use());
    }

    bool file(std::uint64_t index) {
        std::uint64_t name_length = 0, size = 0, regions = 0;
        Look::File f;
        if (!number(2, name_length) || !take(name_length, [&](const char* p, std::size_t k) { f.name.append(p, k); }) ||
            !number(8, size) || !number(4, regions))
            return false;
        f.size = static_cast<std::int64_t>(size);
        const Member* member = check_file(f);
        if (restorer_ && look_.fault.empty()) restorer_->begin(member->path, f.size);
        std::uint64_t end = 0;
        for (std::uint64_t k = 0; k < regions; ++k)
            if (!region(f, end)) return false;
        if (restorer_) restorer_->finish();
        // What a journal of the set can name, and one more to show it named too many.
        if (index <= members_.size()) look_.files.push_back(std::move(f));
        return true;
    }

    // The set's file the journal names, or null (a fault noted) for any other.
    const Member* check_file(const Look::File& f) {
        const std::string key = upper_file_name(f.name);
        const auto same = [&](const Look::File& g) { return upper_file_name(g.name) == key; };
        const Member* member = member_named(members_, f.name);
        if (!member)
            fault("Names " + shown(f.name) + ", which is not a file of the set");
        else if (std::any_of(look_.files.begin(), look_.files.end(), same))
            fault("Names " + shown(f.name) + " twice");
        if (f.size < -1 || f.size > table_limits::largest_file)
            fault("Gives " + shown(f.name) + " a size of " + std::to_string(f.size) + " bytes; a table or index holds at most " +
                  std::to_string(table_limits::largest_file));
        return member;
    }

    // One region: where in its file, and the bytes it held there.
    bool region(Look::File& f, std::uint64_t& end) {
        std::uint64_t offset = 0, length = 0;
        if (!number(8, offset) || !number(4, length)) return false;
        const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(f.size, 0));
        const char* why = f.size < 0 ? "a file the change made"
                          : length == 0 ? "an empty region"
                          : offset < end ? "a region before the end of the one before"
                          : offset > size || length > size - offset ? "past the file's size"
                                                                     : nullptr;
        if (why)
            fault("Gives " + shown(f.name) + " " + std::to_string(length) + " bytes at " + std::to_string(offset) + ": " + why);
        else {
            end = offset + length;
            if (f.ranges.size() < ranges_kept)
                f.ranges.push_back({static_cast<std::int64_t>(offset), static_cast<std::int64_t>(end)});
        }
        ++f.regions;
        f.bytes += static_cast<std::int64_t>(std::min<std::uint64_t>(length, size));
        auto at = static_cast<std::int64_t>(offset);
        const bool put_back = restorer_ && !why && look_.fault.empty();
        return take(length, put_back ? Use([&](const char* p, std::size_t k) {
            restorer_->write(at, p, k);
            at += static_cast<std::int64_t>(k);
        }) : Use());
    }

    int fd_;
    std::int64_t size_, pos_ = 0;
    const Members& members_;
    Look& look_;
    Restorer* restorer_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t hash_ = fnv_basis;
    int read_error_ = 0;
};

// Where the first hole of a sparse file begins; its size where it has none.
// A journal is written in one piece and synced, so it never has one: a file
// that claims gigabytes it never stored is refused at once, not read through.
std::int64_t first_hole(const JournalFile& file) {
#ifdef SEEK_HOLE
    const off_t hole = ::lseek(file.fd, 0, SEEK_HOLE);
    if (hole >= 0) return hole;
#endif
    return file.st.st_size;  // a file system that cannot tell keeps its size
}

// The whole look at a journal's name: a journal is read through to its hash
// and judged, one too large for the set refused unread.
Look look_at(const std::string& journal, const Members& members, JournalFile& file) {
    Look l = first_look(journal, file);
    if (l.kind != Look::unfinished) return l;
    const std::int64_t most = table_limits::largest_journal(static_cast<std::int64_t>(members.size()));
    if (file.st.st_size > most)
        return refused(l, "Is " + std::to_string(file.st.st_size) + " bytes; a journal of this set holds at most " +
                              std::to_string(most));
    if (const std::int64_t hole = first_hole(file); hole < file.st.st_size)
        return refused(l, "Is " + std::to_string(file.st.st_size) + " bytes with nothing stored from byte " +
                              std::to_string(hole) + "; a journal is written whole");
    Walk walk(file, members, l, nullptr);
    const bool whole = walk.run();
    if (walk.read_error()) return refused(l, std::string("Cannot be read: ") + std::strerror(walk.read_error()));
    if (!whole) return Look{Look::cut_short, l.what, {}, {}, {}};
    if (!l.fault.empty()) l.kind = Look::unusable;
    return l;
}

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
        FileRecord record{path_name(f.path), f.created ? -1 : f.start_size, {}};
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
    int fd = reusing ? open_in_place(target, O_WRONLY)
                     : ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
            std::erase_if(j.files, [&](const FileRecord& r) { return r.size < 0 && r.name == path_name(f.path); });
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

// Puts one file back as the journal holds it.
Result restore(const std::string& folder, const FileRecord& f) {
    Restorer restorer;
    restorer.begin(folder + f.name, f.size);  // a name this program wrote from the set's own path
    for (const Region& r : f.regions) restorer.write(r.offset, r.bytes.data(), r.bytes.size());
    restorer.finish();
    return restorer.result();
}

// The folder's entries, once files are back: a file the change made is gone for good.
Result sync_rolled_back(const std::string& journal_path) {
    return step_sync_folder(journal_path) ? Result{} : fail_step(table_error::writing_file, journal_path, "Folder");
}

// Puts back what the journal of a change that failed at its commit holds.
Result roll_back(const std::string& journal_path, const Journal& j) {
    std::string folder = path_folder(journal_path);
    for (const FileRecord& f : j.files)
        if (Result r = restore(folder, f); !r) return r;
    return sync_rolled_back(journal_path);
}

// Puts back what a journal found whole holds, reading it a second time.
Result roll_back_from(const std::string& journal_path, const JournalFile& file, const Members& members) {
    Restorer restorer;
    Look again;
    const bool whole = Walk(file, members, again, &restorer).run();
    if (!restorer.result()) return restorer.result();
    if (!whole || !again.fault.empty()) return fail(table_error::reading_file, journal_path, "Changed while it was read");
    return sync_rolled_back(journal_path);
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
        FileRecord r{path_name(m.to), -1, {}};
        struct stat st {};
        if (::lstat(m.to.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return fail(table_error::writing_file, m.to, "Not a file");
            if (st.st_size > table_limits::largest_file)
                return fail(table_error::writing_file, m.to, "Larger than any table or index");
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
    int fd = made ? ::open(journal.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                  : open_in_place(journal, O_RDWR);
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
        folders.emplace(path_folder(m.from), m.from);
    }
    for (const auto& [folder, file] : folders)
        if (!step_sync_folder(file)) return fail_step(table_error::writing_file, file, "Folder");
    return {};
}

// Puts back what the first `done` moves replaced or took; true when all is as it was.
bool undo_moves(const std::string& journal, const Journal& j, std::size_t done) {
    bool ok = true;
    for (std::size_t i = done; i-- > 0;) ok = restore(path_folder(journal), j.files[i]) && ok;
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

// The store waits on the machine's clock, so that a test's machine can run it on its own time.
std::int64_t now_us() { return machine().now_us(); }

void sleep_until_us(std::int64_t deadline) { machine().sleep_until_us(deadline); }

// Whether the journal holds a change for the next taker to finish (one cut
// short means nothing).
bool holds_change(const std::string& journal) {
    JournalFile file;
    Look l = first_look(journal, file);
    const Members any;  // only whether it is whole: nothing it names is touched here
    return l.kind == Look::unfinished && Walk(file, any, l, nullptr).run();
}

Result start(const std::string& journal_path, const std::string& intent) {
    State& s = state();
    if (s.active || !hold_table_writes()) return fail(table_error::writing_file, journal_path, "A change is already open");
    s.active = true;
    s.to_replay.clear();
    s.journal = journal_path;
    s.intent = intent;
    return {};
}

}  // namespace

Result begin(const std::string& journal_path, const std::string& intent) {
    if (static_cast<std::int64_t>(intent.size()) > table_limits::largest_intent)
        return fail(table_error::writing_file, journal_path, "The change's intent is too long");
    if (journal_path != state().to_replay && pending(journal_path))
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

Result recover(const std::string& journal_path, const std::vector<std::string>& files, bool replaying,
               std::string& intent) {
    intent.clear();
    std::string temporary = temporary_name(journal_path);
    if (exists_at(temporary) && !step_remove(temporary)) return fail_step(table_error::writing_file, temporary);
    const Members members = member_keys(files, journal_path);
    JournalFile file;
    const Look l = look_at(journal_path, members, file);
    if (l.kind == Look::nothing || l.kind == Look::spent) return {};
    // Cut short by a crash in the middle of writing it: nothing was changed yet.
    if (l.kind == Look::cut_short) return remove_journal(journal_path);
    if (l.kind == Look::unusable) return fail(table_error::unusable_journal, journal_path, l.fault);
    if (Result r = roll_back_from(journal_path, file, members); !r) return r;
    if (l.intent.empty() || !replaying) return remove_journal(journal_path);
    // The journal stays until the change that carries its intent out again replaces it.
    intent = l.intent;
    state().to_replay = journal_path;
    return {};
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

Result finish_unplaced(const std::string& journal_path, const std::vector<std::string>& files,
                       const std::string& lock_path, bool& other) {
    other = false;
    if (!pending(journal_path) || exists_at(lock_path)) return {};
    const Members members = member_keys(files, journal_path);
    JournalFile first;
    // What cannot be a journal is left as another change's would be.
    other = look_at(journal_path, members, first).kind == Look::unusable;
    if (other) return {};
    bool made = false;
    int fd = open_locked_journal(journal_path, made);
    if (fd < 0) return fail(table_error::opening_file, journal_path, "Another program is at work on it");
    JournalFile file;
    const Look l = look_at(journal_path, members, file);
    const bool placing = l.kind == Look::cut_short ||  // nothing was moved yet
                         (l.kind == Look::unfinished &&
                          std::all_of(l.files.begin(), l.files.end(), [](const Look::File& f) { return f.size < 0; }));
    other = !placing && (l.kind == Look::unfinished || l.kind == Look::unusable);
    Result r = placing ? remove_journal(journal_path) : Result{};
    ::close(fd);
    return r;
}

Look look(const std::string& journal_path, const std::vector<std::string>& files) {
    JournalFile file;
    return look_at(journal_path, member_keys(files, journal_path), file);
}

Result set_aside(const std::string& journal_path, const std::string& to) {
    if (!table_write_allowed("rename", to)) return fail(table_error::writing_file, to);
    if (!rename_new(journal_path, to)) return fail_step(table_error::writing_file, to);
    return step_sync_folder(journal_path) ? Result{} : fail_step(table_error::writing_file, journal_path, "Folder");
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
    s.to_replay.clear();
    if (s.lock_fd < 0) return;
    ::close(s.lock_fd);  // closing the only descriptor lets go of the lock
    s.lock_fd = -1;
}

bool locked() { return state().lock_fd >= 0; }

}  // namespace table_journal
