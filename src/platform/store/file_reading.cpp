// Reading what lies at a log's or journal's name: only a regular file with
// one name, opened without following a link or waiting on a FIFO, read front
// to back in pieces (never whole), hashed as it goes; the set's files as a
// log may name them; the bytes of little-endian numbers.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "platform/store/journal_parts.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace table_journal::parts {

using namespace file_bytes;

// ---- What lies at a name.

// In words: "a file of 120 bytes", "a FIFO", "a folder", ...
static std::string kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "a file of " + std::to_string(st.st_size) + " bytes";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

// What lies at a log's or journal's name that is no file, in a whole line
// the error page finds in the catalog: "Is a folder, not a log" (kind: "a
// log" or "a journal").
static const char* not_a_file(const struct stat& st, const char* kind) {
    struct Line {
        bool is;
        const char* log;
        const char* journal;
    };
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    const Line lines[] = {
        {S_ISDIR(st.st_mode), N_("Is a folder, not a log"), N_("Is a folder, not a journal")},
        {S_ISLNK(st.st_mode), N_("Is a symbolic link, not a log"), N_("Is a symbolic link, not a journal")},
        {S_ISFIFO(st.st_mode), N_("Is a FIFO, not a log"), N_("Is a FIFO, not a journal")},
        {S_ISSOCK(st.st_mode), N_("Is a socket, not a log"), N_("Is a socket, not a journal")},
        {true, N_("Is a device, not a log"), N_("Is a device, not a journal")},
    };
    const Line& line = *std::find_if(std::begin(lines), std::end(lines), [](const Line& l) { return l.is; });
    return std::strcmp(kind, "a log") == 0 ? line.log : line.journal;
}

// what: the label, with its ": ", that the error page translates.
std::string system_error(const char* what) { return std::string(what) + std::strerror(errno); }

Named open_named(const std::string& path, bool for_writing, const char* kind, JournalFile& file) {
    Named n;
    struct stat named {};
    if (file_status::lstat_untimed(path.c_str(), &named) != 0) {
        n.there = errno != ENOENT;
        // TRANSLATORS: a line under an error page's title, at most 70 columns with the system's message after it.
        if (n.there) n.fault = system_error(N_("Cannot be looked at: "));
        return n;
    }
    n.there = true;
    n.what = kind_of(named);
    if (!S_ISREG(named.st_mode)) n.fault = not_a_file(named, kind);
    else if (named.st_nlink != 1)
        n.fault = kit_line(kit_lines::hard_links, {std::to_string(named.st_nlink)});
    if (!n.fault.empty()) return n;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    file.fd = ::open(path.c_str(), (for_writing ? O_RDWR : O_RDONLY) | flags);
    // Read-only media, an immutable file or one without write permission: read only.
    if (file.fd < 0 && for_writing && (errno == EACCES || errno == EROFS || errno == EPERM))
        file.fd = ::open(path.c_str(), O_RDONLY | flags);
    // TRANSLATORS: a line under an error page's title, at most 70 columns with the system's message after it.
    if (file.fd < 0 || file_status::fstat_untimed(file.fd, &file.st) != 0) n.fault = system_error(N_("Cannot be read: "));
    else if (file.st.st_dev != named.st_dev || file.st.st_ino != named.st_ino || file.st.st_nlink != 1)
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        n.fault = N_("Changed while it was looked at");
    return n;
}

// The first `most` bytes of the regular file at path, or all of them (-1).
bool read_start(const std::string& path, std::int64_t most, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    bool ok = fd >= 0 && file_status::fstat_untimed(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              st.st_size <= table_limits::largest_file;
    if (ok) {
        out.assign(static_cast<std::size_t>(most < 0 ? st.st_size : std::min<std::int64_t>(most, st.st_size)), '\0');
        ok = file_bytes::read_whole_at(fd, 0, out.data(), out.size());
    }
    if (fd >= 0) ::close(fd);
    return ok;
}

// ---- Bytes and hashes.

// The hash of bytes, or of what came before them and then them (h: the hash so far).
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The low `width` bytes of v, little-endian.
static void put_le(std::string& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i, v >>= 8) out.push_back(static_cast<char>(v & 0xFF));
}
void put16(std::string& out, std::uint32_t v) { put_le(out, v, 2); }
void put32(std::string& out, std::uint32_t v) { put_le(out, v, 4); }
void put64(std::string& out, std::uint64_t v) { put_le(out, v, 8); }
// ---- Reading back.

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

// Where the first hole of a sparse file begins; its size where it has none.
// A journal or log is written whole, so a file that claims gigabytes it never
// stored is refused at once, not read through.
std::int64_t first_hole(const JournalFile& file) {
#ifdef SEEK_HOLE
    const off_t hole = ::lseek(file.fd, 0, SEEK_HOLE);
    if (hole >= 0) return hole;
#endif
    return file.st.st_size;  // a file system that cannot tell keeps its size
}

}  // namespace table_journal::parts
