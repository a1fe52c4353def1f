// The set's log, BASE.WAL: beside the set under an 8.3 name, as its tables
// are, so that DOS tools that copy or list a set see it as one of its files.
// All integers are little-endian (least significant byte first).
//
//   The header, alone in the first sector
//   OFFSET  SIZE  DESCRIPTION
//   0        8    "QUIZWAL2"
//   8        8    generation: a record counts only when it carries this one
//   16       8    FNV-1a hash of bytes 0-15
//
//   The mark, alone in the second sector: how far the set's files hold the
//   log, as this boot of the machine wrote them (never synced)
//   512      8    generation
//   520      8    end: every whole record before it is written in the set's files
//   528      8    how many records lie before end
//   536      4    flags; bit 0: one of them finishes the set's rollback journal
//   540     36    the boot's identity (/proc/sys/kernel/random/boot_id)
//   576      8    the log's device;  584  8  the log's inode
//   592      8    the hash of the record that ends at `end`
//   600      8    FNV-1a hash of bytes 512-599
//
//   Each record, from byte 1024 on, one after another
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
// cut, bytes left from before the log was last started afresh, or zeros. The
// file grows ahead of its records, in chunks of zeros written with the record
// that first needs them (to the next multiple of 64 KiB), so that most
// records are written over bytes the file already has and their syncs change
// no size; zeros are never a whole record (generation 0 is none, and their
// hash is not zero), and a log without them reads the same. A checkpoint
// syncs the set's files and then writes the header with the next generation,
// so records left from before it are never written again; the file is not
// cut, so that the next records are written over bytes the file already has
// and their syncs change no size. A header that does not read back whole was
// cut by a power cut while it was written, after the files were synced: the
// log holds nothing, and is made afresh at its next record.
//
// Whoever takes the set's lock writes again what the files may lack. A killed
// program leaves in the page cache everything it wrote, so the records its
// files already hold need writing again only after a power cut. The mark says
// how far they do: unsynced, it counts only when it is whole, of the header's
// generation, of this log (device and inode) and of this boot, and ends on a
// whole record. It is written after a replay, after a program's first change
// (a program with one change to make, a game's end or a quizmake command, may
// be left waiting long after it, or killed: nothing is then written again),
// and after a later change once it lags the log by mark_lag records: the
// sector it lies in would otherwise cost every record's sync a second write.
// The program that wrote the files knows itself how far they hold the log,
// and keeps that from one lock to the next with the open log, as long as the
// log keeps its generation and the record it knows last still ends where it
// did; any other program starts at the mark, and writes again the few
// records past it. A power cut starts a new boot, so after one every record
// is written again; a writer killed before its mark leaves the mark short of
// its records, which are then written again. Where the boot cannot be known
// (the browser), no mark is written and every record is written again.
//
// A log in the layout before the mark ("QUIZWAL1": the same header, the
// records from byte 24 on, no mark) is read as it is: its records are written
// again, the set's files synced, and it is made afresh in this layout.
//
// The log is read front to back in pieces, twice: first every record from the
// mark's end (or the first) is checked whole against the set (only the set's
// own files, each once, sizes and regions within what a table or index can
// hold), then written again. A sparse file (but for its last 64 KiB, which
// may hold the zeros it grew by), or one that is not a regular file with one
// name, is refused. A program keeps the log open from one lock of the set to
// the next, and opens it afresh (and looks for holes again) only when its
// name names another file or the file's size is not the one it left.
#include "platform/store/set_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/paths.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"

namespace table_journal::parts {

using namespace file_bytes;

namespace {

constexpr char log_magic[8] = {'Q', 'U', 'I', 'Z', 'W', 'A', 'L', '2'};
constexpr char unmarked_log_magic[8] = {'Q', 'U', 'I', 'Z', 'W', 'A', 'L', '1'};
constexpr std::int64_t header_size = 24;
constexpr std::int64_t mark_at = 512, mark_size = 96, boot_size = 36;
constexpr std::int64_t records_at = 1024;
constexpr std::int64_t record_head = 20, record_tail = 8;
constexpr std::uint32_t finishes_journal_flag = 1;
constexpr std::int64_t growth = 64 * 1024;  // the log grows by whole chunks of zeros
constexpr std::int64_t mark_lag = 16;       // records a change may leave past the mark on the disk

std::string header_bytes(std::uint64_t generation) {
    std::string out(log_magic, sizeof log_magic);
    put64(out, generation);
    put64(out, fnv1a(out));
    return out;
}

// ---- Reading.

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
    bool makes_files() const { return makes_files_; }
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
        makes_files_ = makes_files_ || cut < 0;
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
    bool sink_failed_ = false, ended_ = false, makes_files_ = false;
};

// What reading the records found.
struct Reading {
    std::int64_t end = records_at, records = 0;
    bool finishes_journal = false;
    std::uint64_t last_hash = 0;  // of the record that ends at end
    bool makes_files = false;     // a record makes a file
    std::string fault;  // a whole record that breaks the rules
    int read_error = 0;
    bool sink_failed = false;
    std::vector<std::string> written;
};

// Nothing read yet, the records beginning at `first`.
Reading records_from(std::int64_t first) {
    Reading r;
    r.end = first;
    return r;
}

// Reads every whole record of the generation from where `from` ended on, up
// to `upto` records in all, each to the sink when there is one.
Reading read_records(int fd, std::int64_t size, std::uint64_t generation, const Members& members,
                     const std::string& folder, Sink* sink, const Reading& from, std::int64_t upto = -1) {
    Reading r = from;
    PieceReader in(fd, size, from.end);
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
        r.last_hash = stored;
        ++r.records;
        r.makes_files = r.makes_files || body.makes_files();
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
    const Named named = open_named(path, true, "a log", o.file);
    o.there = named.there;
    o.what = named.what;
    o.fault = named.fault;
    // A file system that keeps zeros as a hole (ZFS with compression does)
    // may keep so the zeros the log grew by, which lie in its last chunk: a
    // hole there is taken for them, and a crafted sparse log costs at most a
    // chunk of zeros to read.
    if (o.fault.empty() && o.there)
        if (const std::int64_t hole = first_hole(o.file); hole < o.file.st.st_size - growth)
            o.fault = "Is " + std::to_string(o.file.st.st_size) + " bytes with nothing stored from byte " +
                      std::to_string(hole) + "; a log is written whole";
}

// The log this program kept open since it last let go of the set, taken up
// again while its name still names it with the size it was left at: it was
// looked through for holes then, and needs no second open. Anything else
// (another file at the name, a size another program gave it) is opened afresh.
bool reopen_kept(SetLog& log, const std::string& path, Opened& o) {
    struct stat named {};
    if (log.fd < 0 || log.path != path || file_status::lstat_untimed(path.c_str(), &named) != 0 ||
        !S_ISREG(named.st_mode) || named.st_nlink != 1 || static_cast<std::uint64_t>(named.st_dev) != log.device ||
        static_cast<std::uint64_t>(named.st_ino) != log.inode || named.st_size != log.size)
        return false;
    o.there = true;
    o.what = kind_of(named);
    o.file.st = named;
    std::swap(o.file.fd, log.fd);
    return true;
}

// The header's generation and where its records begin (byte 24 in a log
// without a mark); false when it does not read back whole (the log holds
// nothing). A file that does not begin as a log does is a fault.
bool read_header(const Opened& o, std::uint64_t& generation, std::int64_t& first, std::string& fault) {
    char head[header_size] = {};
    const std::int64_t got = read_at(o.file.fd, 0, head, sizeof head);
    if (got < 0) {
        fault = system_error("Cannot be read");
        return false;
    }
    const std::string_view start(head, static_cast<std::size_t>(std::min<std::int64_t>(got, sizeof log_magic)));
    const bool marked = start == std::string_view(log_magic, start.size());
    const bool unmarked = start == std::string_view(unmarked_log_magic, start.size());
    if (!marked && !unmarked && start.find_first_not_of('\0') != std::string_view::npos) {
        fault = "Does not begin as a log does";
        return false;
    }
    first = marked ? records_at : header_size;
    if (got < header_size) return false;
    std::uint64_t stored = 0;
    for (int i = 7; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(head[16 + i]);
    for (int i = 7; i >= 0; --i) generation = (generation << 8) | static_cast<unsigned char>(head[8 + i]);
    return fnv1a(std::string_view(head, 16)) == stored;
}

Result refuse(const std::string& path, const std::string& fault) { return fail(table_error::unusable_journal, path, fault); }

// ---- The mark.

}  // namespace

// The boot's identity as a mark holds it, read once; "" where the system
// gives none (then no mark is written or trusted). Never destroyed: a set left
// open is put away at the program's exit, after this would be.
std::string& boot_identity() {
    static std::string& id = *new std::string([] {
        std::string text(boot_size, '\0');
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        const std::int64_t got = fd < 0 ? -1 : read_at(fd, 0, text.data(), text.size());
        if (fd >= 0) ::close(fd);
        return got == boot_size ? text : std::string();
    }());
    return id;
}

// Eight characters that tell the n-th boot a test starts from the real one.
std::string boot_suffix(unsigned n) {
    char text[9];
    std::snprintf(text, sizeof text, "#%07x", n & 0xFFFFFFFu);
    return text;
}

namespace {

std::uint64_t number_at(const char* p, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::string mark_bytes(const SetLog& log) {
    std::string out;
    put64(out, log.generation);
    put64(out, static_cast<std::uint64_t>(log.end));
    put64(out, static_cast<std::uint64_t>(log.records));
    put32(out, log.finishes_journal ? finishes_journal_flag : 0);
    out += boot_identity();
    put64(out, log.device);
    put64(out, log.inode);
    put64(out, log.last_hash);
    put64(out, fnv1a(out));
    return out;
}

// Writes the mark where the boot is known: the set's files hold every
// record so far. Never synced; one that does not reach the file leaves an
// older mark, which only makes the next taker write more again.
void write_mark(SetLog& log) {
    if (boot_identity().empty() || log.end < records_at) return;
    const std::string bytes = mark_bytes(log);
    if (step_write(log.fd, log.path, mark_at, bytes.data(), bytes.size())) log.marked = log.records;
}

// The files hold every record the log holds now, as this program wrote them.
void note_written(SetLog& log) {
    log.written = {log.generation, log.end, log.records, log.finishes_journal, log.last_hash, boot_identity(), ::getpid()};
}

// Whether a whole record of the log ends at `end` with this hash.
bool record_ends_at(const SetLog& log, std::int64_t end, std::uint64_t hash) {
    char tail[record_tail] = {};
    return read_at(log.fd, end - record_tail, tail, sizeof tail) == record_tail && number_at(tail, record_tail) == hash;
}

// Where the records the set's files may lack begin: at the mark's end when
// the mark may be trusted, else at the first record.
Reading first_unwritten(const SetLog& log, std::int64_t size) {
    Reading first;
    char m[mark_size] = {};
    if (boot_identity().empty() || read_at(log.fd, mark_at, m, sizeof m) != mark_size) return first;
    const std::string_view bytes(m, sizeof m);
    Reading marked;
    marked.end = static_cast<std::int64_t>(number_at(m + 8, 8));
    marked.records = static_cast<std::int64_t>(number_at(m + 16, 8));
    marked.finishes_journal = number_at(m + 24, 4) & finishes_journal_flag;
    marked.last_hash = number_at(m + 80, 8);
    const bool whole = fnv1a(bytes.substr(0, 88)) == number_at(m + 88, 8);
    const bool ours = number_at(m, 8) == log.generation && bytes.substr(28, boot_size) == boot_identity() &&
                      number_at(m + 64, 8) == log.device && number_at(m + 72, 8) == log.inode;
    if (!whole || !ours || marked.end < records_at || marked.end > size || marked.records < 0 ||
        marked.records > (marked.end - records_at) / (record_head + record_tail))
        return first;
    if (marked.end == records_at) return first;
    // It ends on the record it says, not on bytes a later generation wrote there.
    if (!record_ends_at(log, marked.end, marked.last_hash)) return first;
    return marked;
}

// Where the records the set's files may lack begin, by what this program
// knows of the log it kept open: where it knows the files hold it to, while
// the log keeps that generation and the record it knows last still ends there.
bool known_written(const SetLog& log, const SetLog::Written& known, std::int64_t size, Reading& from) {
    if (known.boot.empty() || known.boot != boot_identity() || known.program != ::getpid() ||
        known.generation != log.generation ||
        known.end <= records_at || known.end > size || !record_ends_at(log, known.end, known.last_hash))
        return false;
    from.end = known.end;
    from.records = known.records;
    from.finishes_journal = known.finishes_journal;
    from.last_hash = known.last_hash;
    return true;
}

// ---- Writing.

// Writes files as records hold them, never synced: the regions in order, the
// bytes a record cut off and did not write as zeros. Each file is opened once
// for all the records, and is given its size once, after the last: a size a
// record before gave it would only be given again, and cutting a file to let
// it grow again costs its blocks. A file is never cut below what it holds
// after the last record, so a write that fails half-way (the records are
// written again at the next open) loses nothing.
class FileWriter : public Sink {
public:
    ~FileWriter() override {
        for (auto& [path, f] : files_)
            if (f.owned) ::close(f.fd);
    }
    // Writes the file through a descriptor another keeps, which holds length bytes.
    bool begin_held(const std::string& path, std::int64_t kept, int fd, std::int64_t length) {
        if (fd < 0) return begin(path, kept);
        path_ = path;
        file_ = &files_.insert_or_assign(path, File{fd, length, length, false}).first->second;
        pos_ = std::max<std::int64_t>(kept, 0);
        return true;
    }
    bool begin(const std::string& path, std::int64_t kept) override {
        path_ = path;
        auto found = files_.find(path);
        if (found == files_.end()) {
            const int fd = open_file(path, kept);
            struct stat st {};
            if (fd >= 0 && (file_status::fstat_untimed(fd, &st) != 0 || !S_ISREG(st.st_mode))) ::close(fd);
            else if (fd >= 0) found = files_.emplace(path, File{fd, st.st_size, st.st_size, true}).first;
            if (found == files_.end()) return false;
        }
        file_ = &found->second;
        pos_ = std::max<std::int64_t>(kept, 0);
        return true;
    }
    bool write(std::int64_t offset, const char* data, std::size_t size) override {
        if (!zero_to(offset) || !step_write(file_->fd, path_, offset, data, size)) return false;
        pos_ = std::max(pos_, offset + static_cast<std::int64_t>(size));
        file_->length = std::max(file_->length, pos_);
        return true;
    }
    bool end(std::int64_t size) override {
        file_->size = size;
        return zero_to(size);
    }
    // Gives each file the size its last record gives it.
    bool finish() {
        for (auto& [path, f] : files_) {
            path_ = path;
            if (f.length != f.size && !step_truncate(f.fd, path, f.size)) return false;
            f.length = f.size;
        }
        return true;
    }
    const std::string& path() const { return path_; }

private:
    struct File {
        int fd;
        std::int64_t length;  // what it holds now
        std::int64_t size;    // what its last record gives it
        bool owned;           // its descriptor is the writer's to close
    };
    static int open_file(const std::string& path, std::int64_t kept) {
        int fd = -1;
        if (kept < 0) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) record_disk_step(DiskStep::Kind::create, path);
        }
        if (fd < 0 && (kept >= 0 || errno == EEXIST)) fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        return fd;
    }
    // Zeros from the last byte written to `to`, where the file holds bytes
    // (beyond, a longer size reads as zeros by itself).
    bool zero_to(std::int64_t to) {
        const std::int64_t stop = std::min(to, file_->length);
        static const std::string zeros(64 * 1024, '\0');
        while (pos_ < stop) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(stop - pos_, static_cast<std::int64_t>(zeros.size())));
            if (!step_write(file_->fd, path_, pos_, zeros.data(), n)) return false;
            pos_ += static_cast<std::int64_t>(n);
        }
        pos_ = std::max(pos_, to);
        return true;
    }
    std::map<std::string, File> files_;
    File* file_ = nullptr;
    std::string path_;
    std::int64_t pos_ = 0;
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
        put_regions(body, f.regions);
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
    struct stat st {};
    if (file_status::fstat_untimed(log.fd, &st) != 0) return false;
    log.device = static_cast<std::uint64_t>(st.st_dev);
    log.inode = static_cast<std::uint64_t>(st.st_ino);
    log.generation = 1;
    log.folder_synced = false;
    std::string head = header_bytes(log.generation);
    head.resize(records_at, '\0');  // the mark's sector too: the file has no hole
    if (!step_write(log.fd, log.path, 0, head.data(), head.size())) return false;
    log.end = log.size = records_at;
    log.records = 0;
    log.marked = 0;
    note_written(log);
    return true;
}

// A second reading that found fewer records than the first: the read
// failed, or the log changed meanwhile.
Result short_reading(const Reading& r, const std::string& path) {
    if (!r.read_error) return fail(table_error::reading_file, path, "Changed while it was read");
    errno = r.read_error;
    return fail_step(table_error::reading_file, path, "Log");
}

// Writes the log's records from where `from` ended on, `records` in all,
// to the set's files again, without a sync.
Result write_again(const SetLog& log, std::int64_t size, const Reading& from, std::int64_t records, Reading& written) {
    FileWriter writer;
    written = read_records(log.fd, size, log.generation, log.members, path_folder(log.path), &writer, from, records);
    if (written.sink_failed || !writer.finish()) return fail_step(table_error::writing_file, writer.path(), "Log");
    if (written.records != records) return short_reading(written, log.path);
    return {};
}

// Syncs the files the records read wrote, and their folder when one made a
// file (its name is for good only then).
Result sync_written(const Reading& r, const std::string& log_path) {
    for (const std::string& path : r.written) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;
        const bool synced = fd >= 0 && step_sync(fd, path);
        if (fd >= 0) ::close(fd);
        if (!synced) return fail_step(table_error::writing_file, path);
    }
    if (r.makes_files && !step_sync_folder(log_path)) return fail_step(table_error::writing_file, log_path, "Folder");
    return {};
}

// A log without a mark, as the version before the mark left it: its whole
// records are written again and the set's files synced, as a checkpoint
// does; then it is made afresh in this layout. A cut before the new header
// is whole leaves a log that holds nothing, with the files already synced.
Result renew_unmarked_log(SetLog& log, std::int64_t size, const Reading& from, std::int64_t records) {
    if (records > 0) {
        Reading written;
        if (Result r = write_again(log, size, from, records, written); !r) return r;
        if (Result synced = sync_written(written, log.path); !synced) return synced;
    }
    if (!make_log(log)) return fail_step(table_error::writing_file, log.path);
    return {};
}

}  // namespace

void SetLog::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool past_bound(const SetLog& log) { return log.records >= log_bound_records || log.end >= log_bound_bytes; }

Result open_log(const std::string& path, const Members& members, bool replay, SetLog& log) {
    Opened o;
    SetLog::Written known;
    std::int64_t known_marked = 0, changes = 0;
    if (reopen_kept(log, path, o)) {
        known = log.written;
        known_marked = log.marked;
        changes = log.changes;
    } else {
        log.close();
        open_at_name(path, o);
    }
    log = SetLog{};
    log.path = path;
    log.members = members;
    log.changes = changes;
    if (!o.fault.empty()) return refuse(path, o.fault);
    if (!o.there) return {};
    std::string fault;
    std::uint64_t generation = 0;
    std::int64_t first = records_at;
    const bool whole_header = read_header(o, generation, first, fault);
    if (!fault.empty()) return refuse(path, fault);
    std::swap(log.fd, o.file.fd);
    if (!whole_header) return {};  // end 0: made afresh at the next record
    log.generation = generation;
    log.device = static_cast<std::uint64_t>(o.file.st.st_dev);
    log.inode = static_cast<std::uint64_t>(o.file.st.st_ino);
    const std::int64_t size = log.size = o.file.st.st_size;
    Reading from = records_from(first);
    if (first == records_at && known_written(log, known, size, from)) {
        log.marked = known_marked;
    } else if (first == records_at) {
        from = first_unwritten(log, size);
        log.marked = from.records;
    }
    const Reading checked = read_records(log.fd, size, generation, members, path_folder(path), nullptr, from);
    if (checked.read_error) {
        errno = checked.read_error;
        return refuse(path, system_error("Cannot be read"));
    }
    if (!checked.fault.empty()) return refuse(path, checked.fault);
    log.end = checked.end;
    log.records = checked.records;
    log.finishes_journal = checked.finishes_journal;
    log.last_hash = checked.last_hash;
    if (first != records_at) return renew_unmarked_log(log, size, from, checked.records);
    if (checked.records == from.records) note_written(log);
    if (!replay || checked.records == from.records) return {};
    Reading written;
    if (Result r = write_again(log, size, from, checked.records, written); !r) return r;
    note_written(log);
    write_mark(log);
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
    std::int64_t first = records_at;
    const bool whole_header = l.fault.empty() && read_header(o, generation, first, l.fault);
    if (!l.fault.empty()) return l;
    l.kind = LogLook::usable;
    if (!whole_header) return l;
    const Reading r = read_records(o.file.fd, o.file.st.st_size, generation, members, path_folder(path), nullptr,
                                   records_from(first));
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
    std::string bytes = encode_record(log.generation, record);
    const auto record_length = static_cast<std::int64_t>(bytes.size());
    log.written_hash = number_at(bytes.data() + bytes.size() - record_tail, record_tail);
    // A record past the file's end takes zeros after it, in the same write,
    // up to the next chunk: the records after it need not grow the file.
    if (const std::int64_t stop = log.end + record_length; stop > log.size)
        bytes.resize(static_cast<std::size_t>((stop + growth - 1) / growth * growth - log.end), '\0');
    if (!step_write(log.fd, log.path, log.end, bytes.data(), bytes.size()))
        return fail_step(table_error::writing_file, log.path);
    log.size = std::max(log.size, log.end + static_cast<std::int64_t>(bytes.size()));
    length = record_length;
    return {};
}

Result sync_record(SetLog& log, std::int64_t length) {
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
    log.end += length;
    log.last_hash = log.written_hash;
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
        bool ok = writer.begin_held(f.path, f.kept, f.fd, f.length);
        for (const Region& r : f.regions)
            ok = ok && writer.write(r.offset, r.bytes.data(), r.bytes.size());
        if (!ok || !writer.end(f.size)) return fail_step(table_error::writing_file, f.path);
    }
    if (!writer.finish()) return fail_step(table_error::writing_file, writer.path());
    return {};
}

void mark_files_written(SetLog& log) {
    note_written(log);
    if (++log.changes == 1 || log.records - log.marked >= mark_lag) write_mark(log);
}

Result checkpoint(SetLog& log) {
    if (log.end == 0 || log.records == 0) return {};
    // The files its records write, and whether one made a file: read from the
    // log, whose records before the mark were not read when the lock was taken.
    const Reading r = read_records(log.fd, log.end, log.generation, log.members, path_folder(log.path), nullptr,
                                   Reading{}, log.records);
    if (r.records != log.records) return short_reading(r, log.path);
    if (Result synced = sync_written(r, log.path); !synced) return synced;
    const std::string head = header_bytes(log.generation + 1);
    if (!step_write(log.fd, log.path, 0, head.data(), head.size()) || !step_sync(log.fd, log.path))
        return fail_step(table_error::writing_file, log.path);
    ++log.generation;
    log.end = records_at;
    log.records = 0;
    log.finishes_journal = false;
    log.marked = 0;
    note_written(log);
    return {};
}

}  // namespace table_journal::parts

namespace table_journal {

void new_boot() {
    std::string& id = parts::boot_identity();
    static unsigned boots = 0;
    if (!id.empty()) id.replace(id.size() - 8, 8, parts::boot_suffix(++boots));
}

}  // namespace table_journal
