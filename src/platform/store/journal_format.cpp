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

// ---- What lies at a journal's name.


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

Named open_named(const std::string& path, bool for_writing, const char* kind, JournalFile& file) {
    Named n;
    struct stat named {};
    if (file_status::lstat_untimed(path.c_str(), &named) != 0) {
        n.there = errno != ENOENT;
        if (n.there) n.fault = system_error("Cannot be looked at");
        return n;
    }
    n.there = true;
    n.what = kind_of(named);
    if (!S_ISREG(named.st_mode)) n.fault = "Is " + n.what + ", not " + kind;
    else if (named.st_nlink != 1)
        n.fault = "Has " + std::to_string(named.st_nlink) + " names (hard links): it is never written through";
    if (!n.fault.empty()) return n;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    file.fd = ::open(path.c_str(), (for_writing ? O_RDWR : O_RDONLY) | flags);
    // Read-only media, an immutable file or one without write permission: read only.
    if (file.fd < 0 && for_writing && (errno == EACCES || errno == EROFS || errno == EPERM))
        file.fd = ::open(path.c_str(), O_RDONLY | flags);
    if (file.fd < 0 || file_status::fstat_untimed(file.fd, &file.st) != 0) n.fault = system_error("Cannot be read");
    else if (file.st.st_dev != named.st_dev || file.st.st_ino != named.st_ino || file.st.st_nlink != 1)
        n.fault = "Changed while it was looked at";
    return n;
}

// The first look, at no more than the first 8 bytes: nothing there, a spent
// journal, one to read on (unfinished until its hash is checked), one cut
// short before its eighth byte, or something no journal of ours can be. Only
// a regular file with one name is opened, never through a symbolic link nor
// waiting on a FIFO; file keeps it open.
Look first_look(const std::string& journal, JournalFile& file) {
    Look l;
    const Named named = open_named(journal, false, "a journal", file);
    l.what = named.what;
    if (!named.fault.empty()) return refused(l, named.fault);
    if (!named.there) return l;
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
    if (fd >= 0 && (file_status::fstat_untimed(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool pending(const std::string& journal) { return kept(journal) == Kept::pending; }

// ---- The journal's bytes.


// The hash of bytes, or of what came before them and then them (h: the hash so far).
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h) {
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
    std::uint8_t b[8];
    put_le64(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
}

void put_regions(std::string& out, const std::vector<Region>& regions) {
    put32(out, static_cast<std::uint32_t>(regions.size()));
    for (const Region& r : regions) {
        put64(out, static_cast<std::uint64_t>(r.offset));
        put32(out, static_cast<std::uint32_t>(r.bytes.size()));
        out += r.bytes;
    }
}

std::string encode(const Journal& j) {
    std::string out(magic, sizeof magic);
    put32(out, static_cast<std::uint32_t>(j.intent.size()));
    out += j.intent;
    put32(out, static_cast<std::uint32_t>(j.files.size()));
    for (const FileRecord& f : j.files) {
        put16(out, static_cast<std::uint32_t>(f.name.size()));
        out += f.name;
        put64(out, static_cast<std::uint64_t>(f.size));
        put_regions(out, f.regions);
    }
    put64(out, fnv1a(out));
    return out;
}
// ---- Reading a journal back.

// The set's files: each as a journal may name it (last path component, upper
// case), and the file that is opened for it, found as the set finds its own
// (the exact name first), never by the spelling a journal carries: beside
// QUIZ.HOF, a journal's "quiz.hof" reaches QUIZ.HOF and nothing else.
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

std::string shown(const std::string& name) { return name.size() <= 40 ? name : name.substr(0, 40) + "..."; }

constexpr std::size_t read_piece = 64 * 1024;
// The first piece is small, each next one twice the last: a log read from its
// mark at a lock mostly holds no record there, only the zeros it grew by.
constexpr std::size_t first_piece = 4 * 1024;

PieceReader::PieceReader(int fd, std::int64_t size, std::int64_t from)
    : fd_(fd), size_(size), pos_(from) {}

bool PieceReader::take(std::uint64_t n, const Use& use) {
    if (n > static_cast<std::uint64_t>(size_ - pos_)) return false;
    while (n > 0) {
        if (at_ == end_) {
            buffer_.resize(buffer_.empty() ? first_piece : std::min(buffer_.size() * 2, read_piece));
            const auto piece = static_cast<std::int64_t>(buffer_.size());
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(piece, size_ - pos_));
            const std::int64_t got = read_at(fd_, pos_, buffer_.data(), want);
            if (got < 0) error_ = errno;
            if (got <= 0) return false;
            at_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
        const char* p = buffer_.data() + at_;
        hash = fnv1a(std::string_view(p, part), hash);
        if (use) use(p, part);
        at_ += part;
        pos_ += static_cast<std::int64_t>(part);
        n -= part;
    }
    return true;
}

bool PieceReader::number(int width, std::uint64_t& v) {
    v = 0;
    int shift = 0;
    return take(static_cast<std::uint64_t>(width), [&](const char* p, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i, shift += 8) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << shift;
    });
}
constexpr std::size_t ranges_kept = 8;  // of each file, for look()

// Reads a journal front to back through its hash, in pieces: what it costs is
// bounded whatever the file claims. Each field is checked as it comes in; a
// fault counts only when the journal turns out whole (in one cut short by a
// crash any bytes may follow the part written), so the first is noted in
// look.fault and the reading goes on. With a restorer, each file is put back
// as its regions go by.
namespace {
class Walk {
public:
    Walk(const JournalFile& file, const Members& members, Look& look, Restorer* restorer)
        : in_(file.fd, file.st.st_size, 0), members_(members), look_(look), restorer_(restorer) {}

    // True when the journal is whole: every field there, and the hash right.
    bool run() {
        std::uint64_t count = 0;
        if (!take(sizeof magic, {}) || !intent() || !number(4, count)) return false;
        if (count > members_.size())
            fault("Names " + std::to_string(count) + " files; the set has " + std::to_string(members_.size()));
        for (std::uint64_t i = 0; i < count; ++i)
            if (!file(i)) return false;
        const std::uint64_t computed = in_.hash;
        std::uint64_t stored = 0;
        return number(8, stored) && stored == computed;
    }
    int read_error() const { return in_.error(); }  // errno, 0 when none

private:
    using Use = PieceReader::Use;

    bool take(std::uint64_t n, const Use& use) { return in_.take(n, use); }
    bool number(int width, std::uint64_t& v) { return in_.number(width, v); }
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

    PieceReader in_;
    const Members& members_;
    Look& look_;
    Restorer* restorer_;
};

}  // namespace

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

bool walk_journal(const JournalFile& file, const Members& members, Look& look, Restorer* restorer) {
    return Walk(file, members, look, restorer).run();
}

// Whether the journal holds a change for the next taker to finish (one cut
// short means nothing).
bool holds_change(const std::string& journal) {
    JournalFile file;
    Look l = first_look(journal, file);
    const Members any;  // only whether it is whole: nothing it names is touched here
    return l.kind == Look::unfinished && Walk(file, any, l, nullptr).run();
}

}  // namespace table_journal::parts
