// The set's log, BASE.WAL: beside the set under an 8.3 name, as its tables
// are, so that DOS tools that copy or list a set see it as one of its files.
// All integers are little-endian (least significant byte first).
//
//   The header
//   OFFSET  SIZE  DESCRIPTION
//   0        8    "QUIZWAL1"
//   8        8    generation: a record counts only when it carries this one
//   16       8    FNV-1a hash of bytes 0-15
//
//   Each record, from byte 24 on, one after another
//   0        8    generation
//   8        4    flags; bit 0: it finishes the set's rollback journal (BASE.JNL)
//   12       8    length of the body, n
//   20       n    the body:
//                   4  length of the intent, i; then i bytes, opaque
//                   4  number of files
//                   for each file:
//                     2  length of its name, m; then m bytes: its name in the set's folder
//                     8  size it is cut to first; -1 (all ones): the change makes it, empty
//                     8  its size after the change
//                     4  number of regions
//                     for each region, in order, none empty or overlapping:
//                       8  offset;  4  length, k;  k  the new bytes
//   20+n     8    FNV-1a hash of bytes 0 to 19+n of the record
//
// The log ends at the first record that is not whole (its hash wrong, its
// generation another, its length past the file's end): a tail torn by a power
// cut, or bytes left from before the log was last started afresh. A checkpoint
// syncs the set's files and then writes the header with the next generation,
// so records left from before it are never written again; the file is not
// cut, so that the next records are written over bytes the file already has
// and their syncs change no size. A header that does not read back whole was
// cut by a power cut while it was written, after the files were synced: the
// log holds nothing, and is made afresh at its next record.
//
// The log is read front to back in pieces, twice: first every record is
// checked whole against the set (only the set's own files, each once, sizes
// and regions within what a table or index can hold), then written again.
// A sparse file, or one that is not a regular file with one name, is refused.
#include "platform/store/set_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/paths.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"

namespace table_journal::parts {

using namespace file_bytes;

namespace {

constexpr char log_magic[8] = {'Q', 'U', 'I', 'Z', 'W', 'A', 'L', '1'};
constexpr std::int64_t header_size = 24;
constexpr std::int64_t record_head = 20, record_tail = 8;
constexpr std::uint32_t finishes_journal_flag = 1;
constexpr std::size_t piece = 64 * 1024;

std::string header_bytes(std::uint64_t generation) {
    std::string out(log_magic, sizeof log_magic);
    put64(out, generation);
    put64(out, fnv1a(out));
    return out;
}

// ---- Reading.

// Reads a file front to back in pieces, hashing what it passes on.
class PieceReader {
public:
    PieceReader(int fd, std::int64_t size, std::int64_t from) : fd_(fd), size_(size), pos_(from), buffer_(piece) {}
    using Use = std::function<void(const char*, std::size_t)>;
    // Passes the next n bytes on, piece by piece; false when the file holds fewer.
    bool take(std::uint64_t n, const Use& use = {}) {
        if (n > static_cast<std::uint64_t>(size_ - pos_)) return false;
        while (n > 0) {
            if (at_ == end_) {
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
    bool number(int width, std::uint64_t& v) {
        v = 0;
        int shift = 0;
        return take(static_cast<std::uint64_t>(width), [&](const char* p, std::size_t k) {
            for (std::size_t i = 0; i < k; ++i, shift += 8) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << shift;
        });
    }
    std::int64_t pos() const { return pos_; }
    std::int64_t left() const { return size_ - pos_; }
    int error() const { return error_; }
    std::uint64_t hash = fnv_basis;

private:
    int fd_;
    std::int64_t size_, pos_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    int error_ = 0;
};

// Where a record's files go as it is read: nowhere (checking), or written.
struct Sink {
    virtual ~Sink() = default;
    virtual bool begin(const std::string& path, std::int64_t kept) = 0;
    virtual bool write(std::int64_t offset, const char* data, std::size_t size) = 0;
    virtual bool end(std::int64_t size) = 0;
};

// Reads one record's body (n bytes) field by field, each checked as it comes
// in; the first fault is noted and the reading goes on to the hash, as a
// fault counts only in a whole record. With a sink, each file goes to it.
class BodyReader {
public:
    BodyReader(PieceReader& in, std::int64_t n, const Members& members, const std::string& folder, Sink* sink)
        : in_(in), stop_(in.pos() + n), members_(members), folder_(folder), sink_(sink) {}

    // False when the file could not be read to the body's end. A fault stops
    // the fields, and the rest of the body is only hashed.
    bool run() {
        parse();
        if (ended_) return false;
        return in_.pos() == stop_ || in_.take(static_cast<std::uint64_t>(stop_ - in_.pos()));
    }
    const std::string& fault_found() const { return fault_; }
    const std::vector<std::string>& written() const { return seen_; }
    bool sink_failed() const { return sink_failed_; }

private:
    bool fits(std::uint64_t n) {
        if (n <= static_cast<std::uint64_t>(stop_ - in_.pos())) return true;
        fault("A field runs past the record's end");
        return false;
    }
    // The set's file a record names, reached by the name the set gives it.
    // Where the lock's taker listed no files, a plain name in the log's
    // folder, as the commit wrote it.
    std::optional<Member> log_member(const std::string& name) const {
        if (!members_.empty()) {
            const Member* m = member_named(members_, name);
            return m ? std::optional<Member>(*m) : std::nullopt;
        }
        if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            return std::nullopt;
        return Member{name, folder_ + name};
    }

    bool read(bool got) {
        if (!got) ended_ = true;
        return got;
    }
    bool number(int width, std::uint64_t& v) { return fits(static_cast<std::uint64_t>(width)) && read(in_.number(width, v)); }
    bool bytes(std::uint64_t n, const PieceReader::Use& use = {}) { return fits(n) && read(in_.take(n, use)); }

    void parse() {
        std::uint64_t intent = 0, files = 0;
        if (!number(4, intent)) return;
        if (intent > static_cast<std::uint64_t>(table_limits::largest_intent)) return fault("Its intent is too long");
        if (!bytes(intent) || !number(4, files)) return;
        if (!members_.empty() && files > members_.size())
            return fault("Names " + std::to_string(files) + " files; the set has " + std::to_string(members_.size()));
        for (std::uint64_t i = 0; i < files; ++i)
            if (!file()) return;
        if (in_.pos() != stop_) fault("Its length is not its fields'");
    }
    void fault(const std::string& why) {
        if (fault_.empty()) fault_ = why;
    }

    bool file() {
        std::uint64_t name_length = 0, kept = 0, size = 0, regions = 0;
        std::string name;
        if (!number(2, name_length) ||
            !bytes(name_length, [&](const char* p, std::size_t k) { name.append(p, k); }) ||
            !number(8, kept) || !number(8, size) || !number(4, regions))
            return false;
        const std::optional<Member> member = log_member(name);
        const auto cut = static_cast<std::int64_t>(kept);
        if (!member) fault("Names " + shown(name) + ", which is not a file of the set");
        else if (std::find(seen_.begin(), seen_.end(), member->path) != seen_.end()) fault("Names " + shown(name) + " twice");
        if (cut < -1 || cut > table_limits::largest_file || size > static_cast<std::uint64_t>(table_limits::largest_file))
            fault("Gives " + shown(name) + " a size no table or index can have");
        if (!fault_.empty()) return false;
        seen_.push_back(member->path);
        if (sink_ && !sink_->begin(member->path, cut)) return fail_sink();
        std::uint64_t end = 0;
        for (std::uint64_t k = 0; k < regions; ++k)
            if (!region(name, size, end)) return false;
        if (sink_ && !sink_->end(static_cast<std::int64_t>(size))) return fail_sink();
        return true;
    }

    bool region(const std::string& name, std::uint64_t size, std::uint64_t& end) {
        std::uint64_t offset = 0, length = 0;
        if (!number(8, offset) || !number(4, length)) return false;
        if (length == 0 || offset < end || offset > size || length > size - offset) {
            fault("Gives " + shown(name) + " " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                  ", which lie outside what it holds after the change");
            return false;
        }
        end = offset + length;
        auto at = static_cast<std::int64_t>(offset);
        return bytes(length, sink_ ? PieceReader::Use([&](const char* p, std::size_t k) {
            if (!sink_failed_ && !sink_->write(at, p, k)) sink_failed_ = true;
            at += static_cast<std::int64_t>(k);
        }) : PieceReader::Use()) && !sink_failed_;
    }

    bool fail_sink() {
        sink_failed_ = true;
        return false;
    }

    PieceReader& in_;
    std::int64_t stop_;
    const Members& members_;
    const std::string& folder_;
    Sink* sink_;
    std::vector<std::string> seen_;
    std::string fault_;
    bool sink_failed_ = false, ended_ = false;
};

// What reading the records found.
struct Reading {
    std::int64_t end = header_size, records = 0;
    bool finishes_journal = false;
    std::string fault;  // a whole record that breaks the rules
    int read_error = 0;
    bool sink_failed = false;
    std::vector<std::string> written;
};

// Reads every whole record of the generation from the header on, up to
// `upto` records, each to the sink when there is one.
Reading read_records(int fd, std::int64_t size, std::uint64_t generation, const Members& members,
                     const std::string& folder, Sink* sink, std::int64_t upto = -1) {
    Reading r;
    PieceReader in(fd, size, header_size);
    while (upto < 0 || r.records < upto) {
        in.hash = fnv_basis;
        std::uint64_t record_generation = 0, flags = 0, n = 0;
        if (in.left() < record_head + record_tail || !in.number(8, record_generation) ||
            record_generation != generation || !in.number(4, flags) || !in.number(8, n) ||
            n > static_cast<std::uint64_t>(in.left() - record_tail))
            break;
        BodyReader body(in, static_cast<std::int64_t>(n), members, folder, sink);
        if (!body.run()) break;  // the file could not be read
        if (body.sink_failed()) {
            r.sink_failed = true;
            break;
        }
        const std::uint64_t computed = in.hash;
        std::uint64_t stored = 0;
        if (!in.number(8, stored) || stored != computed) break;  // torn: whatever it held means nothing
        if (!body.fault_found().empty()) {
            r.fault = body.fault_found();
            break;
        }
        r.end = in.pos();
        ++r.records;
        for (const std::string& p : body.written())
            if (std::find(r.written.begin(), r.written.end(), p) == r.written.end()) r.written.push_back(p);
        if (flags & finishes_journal_flag) r.finishes_journal = true;
    }
    r.read_error = in.error();
    return r;
}

// ---- What lies at the log's name.

struct Opened {
    JournalFile file;
    std::string what, fault;
    bool there = false;
};

// Opens only a regular file with one name that stores every byte it claims,
// never through a link nor waiting on a FIFO; for writing when it may.
void open_at_name(const std::string& path, Opened& o) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno != ENOENT) o.fault = system_error("Cannot be looked at");
        o.there = errno != ENOENT;
        return;
    }
    o.there = true;
    o.what = kind_of(named);
    if (!S_ISREG(named.st_mode)) {
        o.fault = "Is " + o.what + ", not a log";
        return;
    }
    if (named.st_nlink != 1) {
        o.fault = "Has " + std::to_string(named.st_nlink) + " names (hard links): it is never written through";
        return;
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    o.file.fd = ::open(path.c_str(), O_RDWR | flags);
    if (o.file.fd < 0 && errno == EACCES) o.file.fd = ::open(path.c_str(), O_RDONLY | flags);
    if (o.file.fd < 0 || ::fstat(o.file.fd, &o.file.st) != 0) {
        o.fault = system_error("Cannot be read");
        return;
    }
    if (o.file.st.st_dev != named.st_dev || o.file.st.st_ino != named.st_ino || o.file.st.st_nlink != 1) {
        o.fault = "Changed while it was looked at";
        return;
    }
    if (const std::int64_t hole = first_hole(o.file); hole < o.file.st.st_size)
        o.fault = "Is " + std::to_string(o.file.st.st_size) + " bytes with nothing stored from byte " +
                  std::to_string(hole) + "; a log is written whole";
}

// The header's generation; false when it does not read back whole (the log
// holds nothing). A file that does not begin as a log does is a fault.
bool read_header(const Opened& o, std::uint64_t& generation, std::string& fault) {
    char head[header_size] = {};
    const std::int64_t got = read_at(o.file.fd, 0, head, sizeof head);
    if (got < 0) {
        fault = system_error("Cannot be read");
        return false;
    }
    const std::string_view start(head, static_cast<std::size_t>(std::min<std::int64_t>(got, sizeof log_magic)));
    if (start != std::string_view(log_magic, start.size()) && start.find_first_not_of('\0') != std::string_view::npos) {
        fault = "Does not begin as a log does";
        return false;
    }
    if (got < header_size) return false;
    std::uint64_t stored = 0;
    for (int i = 7; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(head[16 + i]);
    for (int i = 7; i >= 0; --i) generation = (generation << 8) | static_cast<unsigned char>(head[8 + i]);
    return fnv1a(std::string_view(head, 16)) == stored;
}

Result refuse(const std::string& path, const std::string& fault) { return fail(table_error::unusable_journal, path, fault); }

// ---- Writing.

// Writes files as records hold them, never synced: the regions in order, the
// bytes the record cut off and did not write as zeros, then the size. A file
// is never cut below what it holds after the record, so a write that fails
// half-way (the record is written again at the next open) loses nothing.
class FileWriter : public Sink {
public:
    ~FileWriter() override { close(); }
    bool begin(const std::string& path, std::int64_t kept) override {
        close();
        path_ = path;
        if (kept < 0) {
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0) record_disk_step(DiskStep::Kind::create, path);
        }
        if (fd_ < 0 && (kept >= 0 || errno == EEXIST)) fd_ = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        held_ = st.st_size;
        pos_ = std::max<std::int64_t>(kept, 0);
        return true;
    }
    bool write(std::int64_t offset, const char* data, std::size_t size) override {
        if (!zero_to(offset)) return false;
        pos_ = std::max(pos_, offset + static_cast<std::int64_t>(size));
        return step_write(fd_, path_, offset, data, size);
    }
    bool end(std::int64_t size) override {
        bool ok = zero_to(size);
        struct stat st {};
        ok = ok && ::fstat(fd_, &st) == 0 && (st.st_size == size || step_truncate(fd_, path_, size));
        close();
        return ok;
    }
    const std::string& path() const { return path_; }

private:
    // Zeros from the last byte written to `to`, where the file holds bytes
    // (beyond, a longer size reads as zeros by itself).
    bool zero_to(std::int64_t to) {
        const std::int64_t stop = std::min(to, held_);
        static const std::string zeros(64 * 1024, '\0');
        while (pos_ < stop) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(stop - pos_, static_cast<std::int64_t>(zeros.size())));
            if (!step_write(fd_, path_, pos_, zeros.data(), n)) return false;
            pos_ += static_cast<std::int64_t>(n);
        }
        pos_ = std::max(pos_, to);
        return true;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string path_;
    int fd_ = -1;
    std::int64_t held_ = 0, pos_ = 0;
};

std::string encode_record(std::uint64_t generation, const LogRecord& record) {
    std::string body;
    put32(body, static_cast<std::uint32_t>(record.intent.size()));
    body += record.intent;
    put32(body, static_cast<std::uint32_t>(record.files.size()));
    for (const LoggedFile& f : record.files) {
        put16(body, static_cast<std::uint32_t>(f.name.size()));
        body += f.name;
        put64(body, static_cast<std::uint64_t>(f.kept));
        put64(body, static_cast<std::uint64_t>(f.size));
        put32(body, static_cast<std::uint32_t>(f.regions.size()));
        for (const Region& r : f.regions) {
            put64(body, static_cast<std::uint64_t>(r.offset));
            put32(body, static_cast<std::uint32_t>(r.bytes.size()));
            body += r.bytes;
        }
    }
    std::string out;
    put64(out, generation);
    put32(out, record.finishes_journal ? finishes_journal_flag : 0);
    put64(out, body.size());
    out += body;
    put64(out, fnv1a(out));
    return out;
}

// Makes the log afresh (none there, or one whose header was cut): its header
// goes first, and the folder entry is synced with the first record.
bool make_log(SetLog& log) {
    if (log.fd < 0) {
        if (!table_write_allowed("create", log.path)) return false;
        log.fd = ::open(log.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (log.fd < 0) return false;
        record_disk_step(DiskStep::Kind::create, log.path);
    } else if (!step_truncate(log.fd, log.path, 0)) {
        return false;
    }
    log.generation = 1;
    log.folder_synced = false;
    const std::string head = header_bytes(log.generation);
    if (!step_write(log.fd, log.path, 0, head.data(), head.size())) return false;
    log.end = header_size;
    log.records = 0;
    return true;
}

}  // namespace

void SetLog::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool past_bound(const SetLog& log) { return log.records >= log_bound_records || log.end >= log_bound_bytes; }

Result open_log(const std::string& path, const Members& members, bool replay, SetLog& log) {
    log.close();
    log = SetLog{};
    log.path = path;
    Opened o;
    open_at_name(path, o);
    if (!o.fault.empty()) return refuse(path, o.fault);
    if (!o.there) return {};
    std::string fault;
    std::uint64_t generation = 0;
    const bool whole_header = read_header(o, generation, fault);
    if (!fault.empty()) return refuse(path, fault);
    std::swap(log.fd, o.file.fd);
    if (!whole_header) return {};  // end 0: made afresh at the next record
    log.generation = generation;
    const Reading checked = read_records(log.fd, o.file.st.st_size, generation, members, path_folder(path), nullptr);
    if (checked.read_error) {
        errno = checked.read_error;
        return refuse(path, system_error("Cannot be read"));
    }
    if (!checked.fault.empty()) return refuse(path, checked.fault);
    log.end = checked.end;
    log.records = checked.records;
    log.finishes_journal = checked.finishes_journal;
    log.written = checked.written;
    if (!replay || checked.records == 0) return {};
    FileWriter writer;
    const Reading written = read_records(log.fd, o.file.st.st_size, generation, members, path_folder(path), &writer, checked.records);
    if (written.sink_failed) return fail_step(table_error::writing_file, writer.path(), "Log");
    if (written.records != checked.records) return fail(table_error::reading_file, path, "Changed while it was read");
    return {};
}

LogLook look_at_log(const std::string& path, const Members& members) {
    LogLook l;
    Opened o;
    open_at_name(path, o);
    l.what = o.what;
    if (!o.there) return l;
    l.kind = LogLook::unusable;
    l.fault = o.fault;
    std::uint64_t generation = 0;
    const bool whole_header = l.fault.empty() && read_header(o, generation, l.fault);
    if (!l.fault.empty()) return l;
    l.kind = LogLook::usable;
    if (!whole_header) return l;
    const Reading r = read_records(o.file.fd, o.file.st.st_size, generation, members, path_folder(path), nullptr);
    l.records = r.records;
    l.bytes = r.end;
    if (!r.fault.empty()) {
        l.kind = LogLook::unusable;
        l.fault = r.fault;
    }
    return l;
}

Result write_record(SetLog& log, const LogRecord& record, std::int64_t& length) {
    length = 0;
    if (log.end == 0 && !make_log(log)) return fail_step(table_error::writing_file, log.path);
    const std::string bytes = encode_record(log.generation, record);
    if (!step_write(log.fd, log.path, log.end, bytes.data(), bytes.size()))
        return fail_step(table_error::writing_file, log.path);
    length = static_cast<std::int64_t>(bytes.size());
    return {};
}

Result sync_record(SetLog& log, const LogRecord& record, std::int64_t length) {
    if (!step_sync(log.fd, log.path)) {
        Result r = fail_step(table_error::writing_file, log.path);
        // The record may have reached the disk all the same: it is taken back,
        // durably, or the next taker of the lock may find it whole.
        r.left = take_back(log, log.end) ? Left::nothing : Left::to_finish;
        return r;
    }
    // A log just made has its name for good once its folder is synced: once
    // for the log, never for a change after.
    if (!log.folder_synced && !step_sync_folder(log.path)) {
        // The log's name may not last, nor may it: the record is taken back.
        Result r = fail_step(table_error::writing_file, log.path, "Folder");
        r.left = take_back(log, log.end) ? Left::nothing : Left::to_finish;
        return r;
    }
    log.folder_synced = true;
    for (const LoggedFile& f : record.files)
        if (std::find(log.written.begin(), log.written.end(), f.path) == log.written.end()) log.written.push_back(f.path);
    log.end += length;
    ++log.records;
    return {};
}

bool take_back(SetLog& log, std::int64_t at) {
    const char none[8] = {};
    if (!write_at(log.fd, at, none, sizeof none) || ::fdatasync(log.fd) != 0) return false;
    record_disk_write(log.path, at, none, sizeof none);
    record_disk_step(DiskStep::Kind::sync, log.path);
    return true;
}

Result make_new_files(const LogRecord& record) {
    for (const LoggedFile& f : record.files) {
        if (f.kept >= 0) continue;
        if (!table_write_allowed("create", f.path)) return fail_step(table_error::writing_file, f.path);
        const int fd = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return fail_step(table_error::writing_file, f.path);
        ::close(fd);
        record_disk_step(DiskStep::Kind::create, f.path);
    }
    return {};
}

Result write_in_place(const LogRecord& record) {
    FileWriter writer;
    for (const LoggedFile& f : record.files) {
        bool ok = writer.begin(f.path, f.kept);
        for (const Region& r : f.regions)
            ok = ok && writer.write(r.offset, r.bytes.data(), r.bytes.size());
        if (!ok || !writer.end(f.size)) return fail_step(table_error::writing_file, f.path);
    }
    return {};
}

Result checkpoint(SetLog& log) {
    if (log.end == 0 || log.records == 0) return {};
    for (const std::string& path : log.written) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;
        const bool synced = fd >= 0 && step_sync(fd, path);
        if (fd >= 0) ::close(fd);
        if (!synced) return fail_step(table_error::writing_file, path);
    }
    // A file a record made has its name for good only once its folder is synced.
    if (!step_sync_folder(log.path)) return fail_step(table_error::writing_file, log.path, "Folder");
    const std::string head = header_bytes(log.generation + 1);
    if (!step_write(log.fd, log.path, 0, head.data(), head.size()) || !step_sync(log.fd, log.path))
        return fail_step(table_error::writing_file, log.path);
    ++log.generation;
    log.end = header_size;
    log.records = 0;
    log.finishes_journal = false;
    log.written.clear();
    return {};
}

}  // namespace table_journal::parts
