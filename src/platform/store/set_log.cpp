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
//   The second sector is reserved: zeros (an older version kept an unsynced
//   mark there; it is never read).
//
//   Each record, from byte 1024 on, one after another
//   0        8    generation
//   8        4    flags; bit 0: it finishes the set's rollback journal (BASE.JNL);
//                 bit 1: it says what it writes over (every record this version writes)
//   12       8    length of the body, n
//   20       n    the body:
//                   4  length of the intent, i; then i bytes, opaque
//                   4  number of files
//                   for each file:
//                     2  length of its name, m; then m bytes: its name in the set's folder
//                     8  size it is cut to first; -1 (all ones): the change makes it, empty
//                     8  its size after the change
//                     8  with bit 1: its size before the change
//                     4  number of regions
//                     for each region, in order, none empty or overlapping:
//                       8  offset;  4  length, k;  k  the new bytes
//                       with bit 1: k  the bytes they replace (zeros past the size before)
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
// Only what was synced is trusted. Whoever takes the set's lock writes every
// whole record since the last checkpoint again, in order, without a sync: the
// set's files may lack any of them after a power cut, or after a disk that
// dropped its unsynced writes without one (a USB stick pulled and put back),
// and a record written again over bytes that already hold it changes nothing.
// The records are few: a checkpoint starts the log afresh past its bound, and
// every program checkpoints the set it lets go of. A program that takes the
// lock again may start after the records it wrote itself and knows the files
// hold (SetLog::Written), where it kept the log open meanwhile and the file
// is as it left it: the same inode, size and generation, and the last of
// them still there (a copy put back over the log keeps its inode). Another program
// appends after them; one that starts the log afresh changes its generation
// or its inode.
//
// No other program's write is written over. Before records are written
// again, every region that says what it replaces is checked against its file:
// each byte must be what it replaces, what it writes, what another record of
// the log writes or replaces there, or a zero where a record cut or grew the
// file; and no file may be longer than the records ever make it. A power
// cut leaves only such bytes (writes lost or torn in any combination);
// another program's append or edit leaves others, and then nothing is
// written: the log is kept and the file named, until `quizmake repair
// --set-aside-journal` sets the log aside. A record without bit 1 (an older
// version's) is written again unchecked.
//
// A log in the layout before the mark ("QUIZWAL1") is rewritten in this one
// before it is opened (old_formats.cpp).
//
// The log is read front to back in pieces, once: every record is checked
// whole against the set (only the set's own files, each once, sizes and
// regions within what a table or index can hold) and, where its records are
// to be written again, kept in memory, checked against the files and written. A
// sparse file (but for its last 64 KiB, which may hold the zeros it grew by),
// or one that is not a regular file with one name, is refused.
#include "platform/store/set_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "platform/paths.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace table_journal::parts {

using namespace file_bytes;

namespace {

constexpr char log_magic[8] = {'Q', 'U', 'I', 'Z', 'W', 'A', 'L', '2'};
constexpr std::int64_t header_size = 24;
constexpr std::int64_t records_at = 1024;
constexpr std::int64_t record_head = 20, record_tail = 8;
constexpr std::uint32_t finishes_journal_flag = 1;
constexpr std::uint32_t says_replaced_flag = 2;
constexpr std::int64_t growth = 64 * 1024;  // the log grows by whole chunks of zeros
// No record makes a file larger: a quiz set's tables and indexes are far smaller.
constexpr std::int64_t largest_logged_file = std::int64_t{1} << 30;

std::string header_bytes(std::uint64_t generation) {
    std::string out(log_magic, sizeof log_magic);
    put64(out, generation);
    put64(out, fnv1a(out));
    return out;
}

// ---- Reading.

// What reading the records found, and their files where they are kept:
// in memory whole, to be checked against the files and written again;
// size_before -1 where the record does not say.
struct Reading {
    std::int64_t end = records_at, records = 0;
    bool finishes_journal = false;
    std::string fault;  // a whole record that breaks the rules
    int read_error = 0;
    std::vector<LoggedFile> files;  // in the log's order
};

// Reads one record's body (n bytes) field by field, each checked as it comes
// in; the first fault is noted and the reading goes on to the hash, as a
// fault counts only in a whole record. With a sink, each file goes to it.
class BodyReader {
public:
    BodyReader(PieceReader& in, std::int64_t n, std::uint64_t flags, const Members& members, const std::string& folder,
               std::vector<LoggedFile>* sink)
        : in_(in), stop_(in.pos() + n), says_replaced_((flags & says_replaced_flag) != 0), members_(members),
          folder_(folder), sink_(sink) {}

    // False when the file could not be read to the body's end. A fault stops
    // the fields, and the rest of the body is only hashed.
    bool run() {
        parse();
        if (ended_) return false;
        return in_.pos() == stop_ || in_.take(static_cast<std::uint64_t>(stop_ - in_.pos()));
    }
    const std::string& fault_found() const { return fault_; }

private:
    bool fits(std::uint64_t n) {
        if (n <= static_cast<std::uint64_t>(stop_ - in_.pos())) return true;
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        fault(N_("A field runs past the record's end"));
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
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        if (intent > static_cast<std::uint64_t>(table_limits::largest_intent)) return fault(N_("Its intent is too long"));
        if (!bytes(intent) || !number(4, files)) return;
        if (!members_.empty() && files > members_.size())
            return fault(kit_line(kit_lines::names_files, {std::to_string(files), std::to_string(members_.size())}));
        for (std::uint64_t i = 0; i < files; ++i)
            if (!file()) return;
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        if (in_.pos() != stop_) fault(N_("Its length is not its fields'"));
    }
    void fault(const std::string& why) {
        if (fault_.empty()) fault_ = why;
    }

    bool file() {
        std::uint64_t name_length = 0, kept = 0, size = 0, size_before = 0, regions = 0;
        std::string name;
        if (!number(2, name_length) ||
            !bytes(name_length, [&](const char* p, std::size_t k) { name.append(p, k); }) ||
            !number(8, kept) || !number(8, size) || (says_replaced_ && !number(8, size_before)) || !number(4, regions))
            return false;
        const std::optional<Member> member = log_member(name);
        const auto cut = static_cast<std::int64_t>(kept);
        if (!member) fault(kit_line(kit_lines::names_stranger, {shown(name)}));
        else if (std::find(seen_.begin(), seen_.end(), member->path) != seen_.end()) fault(kit_line(kit_lines::names_twice, {shown(name)}));
        if (cut < -1 || cut > table_limits::largest_file || size > static_cast<std::uint64_t>(table_limits::largest_file) ||
            size_before > static_cast<std::uint64_t>(table_limits::largest_file))
            fault(kit_line(kit_lines::impossible_size, {shown(name)}));
        if (!fault_.empty()) return false;
        seen_.push_back(member->path);
        if (sink_)
            sink_->push_back({name, member->path, cut, static_cast<std::int64_t>(size),
                                    says_replaced_ ? static_cast<std::int64_t>(size_before) : -1, {}});
        std::uint64_t end = 0;
        for (std::uint64_t k = 0; k < regions; ++k)
            if (!region(name, size, end)) return false;
        return true;
    }

    bool region(const std::string& name, std::uint64_t size, std::uint64_t& end) {
        std::uint64_t offset = 0, length = 0;
        if (!number(8, offset) || !number(4, length)) return false;
        if (length == 0 || offset < end || offset > size || length > size - offset) {
            fault(kit_line(kit_lines::region_outside, {shown(name), std::to_string(length), std::to_string(offset)}));
            return false;
        }
        end = offset + length;
        Region* kept = nullptr;
        if (sink_) kept = &sink_->back().regions.emplace_back(Region{static_cast<std::int64_t>(offset), {}, {}});
        const auto into = [kept](std::string Region::*field) {
            return kept ? PieceReader::Use([kept, field](const char* p, std::size_t k) { (kept->*field).append(p, k); })
                        : PieceReader::Use();
        };
        return bytes(length, into(&Region::bytes)) && (!says_replaced_ || bytes(length, into(&Region::replaced)));
    }

    PieceReader& in_;
    std::int64_t stop_;
    bool says_replaced_;
    const Members& members_;
    const std::string& folder_;
    std::vector<LoggedFile>* sink_;
    std::vector<std::string> seen_;
    std::string fault_;
    bool ended_ = false;
};

// Reads every whole record of the generation from where `from` ended on, up
// to `upto` records in all, their files kept in r when keep.
void read_records(int fd, std::int64_t size, std::uint64_t generation, const Members& members,
                  const std::string& folder, Reading& r, bool keep, std::int64_t upto = -1) {
    std::vector<LoggedFile>* sink = keep ? &r.files : nullptr;
    PieceReader in(fd, size, r.end);
    std::size_t whole_files = r.files.size();
    while (upto < 0 || r.records < upto) {
        in.hash = fnv_basis;
        std::uint64_t record_generation = 0, flags = 0, n = 0;
        if (in.left() < record_head + record_tail || !in.number(8, record_generation) ||
            record_generation != generation || !in.number(4, flags) || !in.number(8, n) ||
            n > static_cast<std::uint64_t>(in.left() - record_tail))
            break;
        BodyReader body(in, static_cast<std::int64_t>(n), flags, members, folder, sink);
        if (!body.run()) break;  // the file could not be read
        const std::uint64_t computed = in.hash;
        std::uint64_t stored = 0;
        if (!in.number(8, stored) || stored != computed) break;  // torn: whatever it held means nothing
        if (!body.fault_found().empty()) {
            r.fault = body.fault_found();
            break;
        }
        r.end = in.pos();
        ++r.records;
        if (flags & finishes_journal_flag) r.finishes_journal = true;
        whole_files = r.files.size();
    }
    r.files.erase(r.files.begin() + static_cast<std::ptrdiff_t>(whole_files), r.files.end());
    r.read_error = in.error();
}

// ---- What lies at the log's name.

struct Opened {
    JournalFile file;
    Named named;
    std::uint64_t generation = 0;
};

// Reads the log at path: unless o holds it already, opened only where it is
// a regular file with one name that stores every byte it claims (never
// through a link nor waiting on a FIFO; for writing when it may). Then its
// header, and the records of its generation from the end of those known
// written when the generation is theirs, each kept in c when keep. The fault
// that refuses it, if any; c.end 0 where no whole header was read (the
// log holds nothing).
std::string read_log(const std::string& path, const Members& members, const SetLog::Written& known, bool keep,
                     Opened& o, Reading& c) {
    c.end = 0;
    if (!o.named.there) {
        o.named = open_named(path, true, "a log", o.file);
        // A file system that keeps zeros as a hole (ZFS with compression does)
        // may keep so the zeros the log grew by, which lie in its last chunk: a
        // hole there is taken for them, and a crafted sparse log costs at most a
        // chunk of zeros to read.
        if (o.named.fault.empty() && o.named.there)
            if (const std::int64_t hole = first_hole(o.file); hole < o.file.st.st_size - growth)
                return kit_line(kit_lines::log_hole, {std::to_string(o.file.st.st_size), std::to_string(hole)});
    }
    if (!o.named.fault.empty() || !o.named.there) return o.named.fault;
    std::uint8_t head[header_size] = {};
    const std::int64_t got = read_at(o.file.fd, 0, head, sizeof head);
    // TRANSLATORS: a line under an error page's title, at most 70 columns with the system's message after it.
    if (got < 0) return system_error(N_("Cannot be read: "));
    const std::string_view start(reinterpret_cast<const char*>(head),
                                 static_cast<std::size_t>(std::min<std::int64_t>(got, sizeof log_magic)));
    if (start != std::string_view(log_magic, start.size()) && start.find_first_not_of('\0') != std::string_view::npos) {
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        return N_("Does not begin as a log does");
    }
    if (got < header_size || fnv1a(std::string_view(reinterpret_cast<const char*>(head), 16)) != get_le64(head + 16))
        return {};
    o.generation = get_le64(head + 8);
    c.end = records_at;
    if (known.end > 0 && o.generation == known.generation) {
        c.end = known.end;
        c.records = known.records;
        c.finishes_journal = known.finishes_journal;
    }
    read_records(o.file.fd, o.file.st.st_size, o.generation, members, path_folder(path), c, keep);
    errno = c.read_error;
    return errno ? system_error(N_("Cannot be read: ")) : c.fault;
}

// ---- Writing.

// Writes files as records hold them, never synced: the regions in order, the
// bytes a record cut off and did not write as zeros. Each file is opened once
// for all the records, and is given its size once, after the last: a size a
// record before gave it would only be given again, and cutting a file to let
// it grow again costs its blocks. A file is never cut below what it holds
// after the last record, so a write that fails half-way (the records are
// written again at the next open) loses nothing.
class FileWriter {
public:
    ~FileWriter() {
        for (auto& [path, f] : files_)
            if (f.owned) ::close(f.fd);
    }
    // Writes the file through fd, where another keeps it open holding length
    // bytes; -1: opened by name.
    bool begin(const std::string& path, std::int64_t kept, int fd, std::int64_t length) {
        path_ = path;
        auto found = fd >= 0 ? files_.insert_or_assign(path, File{fd, length, length, false}).first : files_.find(path);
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
    bool write(std::int64_t offset, const char* data, std::size_t size) {
        if (!zero_to(offset) || !step_write(file_->fd, path_, offset, data, size)) return false;
        pos_ = std::max(pos_, offset + static_cast<std::int64_t>(size));
        file_->length = std::max(file_->length, pos_);
        return true;
    }
    bool end(std::int64_t size) {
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
        put64(body, static_cast<std::uint64_t>(f.size_before));
        put32(body, static_cast<std::uint32_t>(f.regions.size()));
        for (const Region& r : f.regions) {
            put64(body, static_cast<std::uint64_t>(r.offset));
            put32(body, static_cast<std::uint32_t>(r.bytes.size()));
            body += r.bytes;
            body += r.replaced;
        }
    }
    std::string out;
    put64(out, generation);
    put32(out, says_replaced_flag | (record.finishes_journal ? finishes_journal_flag : 0));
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
    std::string head = header_bytes(log.generation);
    head.resize(records_at, '\0');  // the reserved sector too: the file has no hole
    if (!step_write(log.fd, log.path, 0, head.data(), head.size())) return false;
    log.end = log.size = records_at;
    log.records = 0;
    return true;
}

// A second reading that found fewer records than the first: the read
// failed, or the log changed meanwhile.
Result short_reading(const Reading& r, const std::string& path) {
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!r.read_error) return fail(table_error::reading_file, path, N_("Changed while it was read"));
    errno = r.read_error;
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return fail_step(table_error::reading_file, path, N_("Log"));
}

// ---- Checking the files before they are written again.

std::int64_t end_of(const Region& r) { return r.offset + static_cast<std::int64_t>(r.bytes.size()); }

// Whether the file holds only what the records' parts explain, as a power cut
// may leave it (writes lost or torn in any combination): each byte a region
// covers is what a region over it writes or replaces there, or a zero where
// a record cut the file or grew it; and the file is no longer than the
// records ever make it. The regions are taken in order of offset, the file
// read once for each stretch they cover, and each byte looked up only in the
// regions over it: the work is that of reading the records.
bool only_ours(int fd, const std::vector<const LoggedFile*>& parts) {
    if (fd < 0) return true;  // none there (a record makes it), or the writing says why
    struct stat st {};
    if (file_status::fstat_untimed(fd, &st) != 0) return false;
    std::int64_t largest = 0, zeros_from = st.st_size;
    std::vector<const Region*> regions;
    for (const LoggedFile* p : parts) {
        largest = std::max({largest, p->size_before, p->size});
        zeros_from = std::min({zeros_from, std::max<std::int64_t>(p->kept, 0), p->size, p->size_before});
        for (const Region& r : p->regions) regions.push_back(&r);
    }
    if (st.st_size > largest) return false;
    std::sort(regions.begin(), regions.end(), [](const Region* a, const Region* b) { return a->offset < b->offset; });
    std::vector<const Region*> over;  // the regions over the byte looked at
    std::string now;
    for (std::size_t next = 0, last = 0; next < regions.size(); next = last) {
        const std::int64_t from = regions[next]->offset;
        std::int64_t to = from;
        while (last < regions.size() && regions[last]->offset <= to) to = std::max(to, end_of(*regions[last++]));
        const std::int64_t stop = std::min(to, static_cast<std::int64_t>(st.st_size));
        if (stop <= from) continue;
        now.resize(static_cast<std::size_t>(stop - from));
        if (read_at(fd, from, now.data(), now.size()) != stop - from) return true;  // the writing says why
        const Region& first = *regions[next];
        if (last == next + 1 && (now.compare(0, now.size(), first.bytes, 0, now.size()) == 0 ||
                                 now.compare(0, now.size(), first.replaced, 0, now.size()) == 0))
            continue;
        over.clear();
        for (std::int64_t b = from; b < stop; ++b) {
            while (next < last && regions[next]->offset == b) over.push_back(regions[next++]);
            std::erase_if(over, [b](const Region* r) { return end_of(*r) <= b; });
            const char c = now[static_cast<std::size_t>(b - from)];
            const auto holds = [b, c](const Region* r) {
                const auto i = static_cast<std::size_t>(b - r->offset);
                return r->bytes[i] == c || r->replaced[i] == c;
            };
            if (!(c == '\0' && b >= zeros_from) && std::none_of(over.begin(), over.end(), holds)) return false;
        }
    }
    return true;
}

// The longest record a table's header describes: as the table kit reads it,
// the larger of the length it states and its fields' widths; 0 when the
// header is no table's (no field, or one of width 0).
std::uint64_t record_length(const std::vector<std::uint8_t>& h, std::uint64_t header) {
    std::uint64_t widths = 1;  // the deletion flag
    std::size_t pos = 32;
    for (; pos + 32 <= header && h[pos] != 0x0D; pos += 32) {
        const std::uint64_t width = h[pos + 11] == 'C' ? get_le16(&h[pos + 16]) : h[pos + 16];
        if (width == 0) return 0;
        widths += width;
    }
    return pos == 32 ? 0 : std::max<std::uint64_t>(widths, get_le16(&h[10]));
}

// The file's size after each of its parts must be one its bytes allow: a
// table's no more than its header, record length and count give (and an end
// mark), an index's whole blocks; none above largest_logged_file. A size the
// file has now is allowed too: another program may have left bytes past a
// table's records, which a change does not cut. The header's bytes after
// each part are those the last part before wrote or left at a cut, else
// those the first to write them replaced, else the file's own. A size
// allowed for neither: the fault says why.
std::string size_fault(int fd, const std::string& path, const std::vector<const LoggedFile*>& parts) {
    const auto head = static_cast<std::size_t>(table_limits::largest_header);
    std::vector<std::uint8_t> now(head, 0);
    std::vector<bool> touched(head, false);
    read_at(fd, 0, now.data(), now.size());  // a shorter file: zeros
    struct stat st {};
    const std::int64_t has = fd >= 0 && file_status::fstat_untimed(fd, &st) == 0 ? st.st_size : 0;
    auto in_header = [&](const Region& r, auto&& take) {
        const std::size_t stop = std::min<std::size_t>(head, static_cast<std::size_t>(r.offset) + r.bytes.size());
        for (auto b = static_cast<std::size_t>(r.offset); b < stop; ++b) take(b, b - static_cast<std::size_t>(r.offset));
    };
    for (const LoggedFile* p : parts)
        for (const Region& r : p->regions)
            if (r.offset < table_limits::largest_header)
                in_header(r, [&](std::size_t b, std::size_t at) {
                    if (!touched[b] && !r.replaced.empty()) now[b] = static_cast<std::uint8_t>(r.replaced[at]);
                    touched[b] = true;
                });
    for (const LoggedFile* p : parts) {
        for (auto b = static_cast<std::size_t>(std::max<std::int64_t>(p->kept, 0)); b < head; ++b) now[b] = 0;
        for (const Region& r : p->regions)
            if (r.offset < table_limits::largest_header)
                in_header(r, [&](std::size_t b, std::size_t at) { now[b] = static_cast<std::uint8_t>(r.bytes[at]); });
        const std::string given = "Gives " + path_name(path) + " " + std::to_string(p->size) + " bytes";
        if (p->size > largest_logged_file) return given + ", more than a set's file may hold";
        if (p->size <= has) continue;
        const std::uint64_t count = get_le32(&now[4]), header = get_le16(&now[8]);
        const std::uint64_t record = header > 32 && header <= head ? record_length(now, header) : 0;
        if (record > 0 && static_cast<std::uint64_t>(p->size) > header + count * record + 1)
            return given + ", more than its header allows (" + std::to_string(count) + " records of " +
                   std::to_string(record) + " bytes after " + std::to_string(header) + ")";
        if (record == 0 && p->size % table_limits::index_block_size != 0)
            return given + ", which is neither a table its header describes nor an index's whole blocks";
    }
    return {};
}

// Checks the records collected against the set's files: a fault for a size
// no file may have, or naming the first file another program wrote.
std::string against_files(const Reading& collected, const std::string& log_path, bool* meanwhile = nullptr) {
    const std::int64_t records = collected.records;
    std::vector<std::string> order;
    std::map<std::string, std::vector<const LoggedFile*>> by_file;
    for (const LoggedFile& f : collected.files) {
        if (by_file.find(f.path) == by_file.end()) order.push_back(f.path);
        by_file[f.path].push_back(&f);
    }
    for (const std::string& path : order) {
        const std::vector<const LoggedFile*>& parts = by_file[path];
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const std::string sizes = size_fault(fd, path, parts);
        const bool says =
            std::all_of(parts.begin(), parts.end(), [](const LoggedFile* p) { return p->size_before >= 0; });
        const bool ours = sizes.empty() && (!says || only_ours(fd, parts));
        if (fd >= 0) ::close(fd);
        if (!sizes.empty()) return sizes;
        if (!ours && meanwhile) *meanwhile = true;
        if (!ours)
            return path_name(path) + " was changed by another program after " + path_name(log_path) +
                   " recorded changes to it: nothing was written over it, and " + path_name(log_path) + " keeps its " +
                   std::to_string(records) + (records == 1 ? " change" : " changes") + " (setting it aside keeps " +
                   path_name(path) + " as it is)";
    }
    return {};
}

// Writes each file's part as its record gives it, then gives each file its size.
Result write_files(const std::vector<LoggedFile>& files, const std::string& detail) {
    FileWriter writer;
    for (const LoggedFile& f : files) {
        bool ok = writer.begin(f.path, f.kept, f.fd, f.length);
        for (const Region& r : f.regions)
            ok = ok && writer.write(r.offset, r.bytes.data(), r.bytes.size());
        if (!ok || !writer.end(f.size)) return fail_step(table_error::writing_file, f.path, detail);
    }
    if (!writer.finish()) return fail_step(table_error::writing_file, writer.path(), detail);
    return {};
}

// Writes the records collected to the set's files again, without a sync, as
// they were read to be checked; nothing where another program changed one of
// the files meanwhile.
Result write_again(const Reading& collected, const std::string& log_path) {
    if (const std::string fault = against_files(collected, log_path); !fault.empty())
        return fail(table_error::unusable_journal, log_path, fault);
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return write_files(collected.files, N_("Log"));
}

// Syncs the files the records collected wrote, and their folder when one
// made a file (its name is for good only then).
Result sync_written(const Reading& c, const std::string& log_path) {
    std::vector<std::string> synced_paths;
    bool makes_files = false;
    for (const LoggedFile& f : c.files) {
        makes_files = makes_files || f.kept < 0;
        if (std::find(synced_paths.begin(), synced_paths.end(), f.path) != synced_paths.end()) continue;
        const std::string& path = synced_paths.emplace_back(f.path);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;
        const bool synced = fd >= 0 && step_sync(fd, path);
        if (fd >= 0) ::close(fd);
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        if (!synced) return fail_step(table_error::writing_file, path, N_("Sync"));
    }
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (makes_files && !step_sync_folder(log_path)) return fail_step(table_error::writing_file, log_path, N_("Folder sync"));
    return {};
}

// A checkpoint that failed leaves the log as it was: the next program to take
// the set writes its records again and tries once more.
Result kept_for_next(Result r, const std::string& log_path) {
    if (!r.detail.empty()) r.detail += '\n';
    r.detail += path_name(log_path);
    r.detail += " keeps the changes; the next program writes them again";
    return r;
}

// The hash that ends the record before `end`, as the log holds it; 0 when it cannot be read.
std::uint64_t hash_before(int fd, std::int64_t end) {
    std::uint8_t bytes[record_tail] = {};
    return read_at(fd, end - record_tail, bytes, sizeof bytes) == record_tail ? get_le64(bytes) : 0;
}

// What this process wrote to the log at path and knows the files hold, when
// the log it kept open is still the file at that name as it left it: the
// same inode, size and last record (a forked child is another program). The
// log is then taken as it is, its descriptor moved to o, neither opened anew
// nor looked at for holes: it was when it was first opened, and its size is
// what this process made it.
SetLog::Written take_kept(SetLog& log, const std::string& path, Opened& o) {
    struct stat named {};
    const bool same = log.written.end > 0 && log.fd >= 0 && log.path == path &&
                      log.written.process == static_cast<long>(::getpid()) &&
                      file_status::lstat_untimed(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
                      named.st_nlink == 1 && file_status::fstat_untimed(log.fd, &o.file.st) == 0 &&
                      o.file.st.st_dev == named.st_dev && o.file.st.st_ino == named.st_ino &&
                      o.file.st.st_size == log.size && hash_before(log.fd, log.written.end) == log.written.last_hash;
    if (!same) return {};
    o.named.there = true;
    std::swap(o.file.fd, log.fd);
    return log.written;
}

}  // namespace

void SetLog::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    written = {};
}

void note_written(SetLog& log, bool finishes_journal) {
    log.finishes_journal = log.finishes_journal || finishes_journal;
    log.written = {log.end, log.records, log.generation, hash_before(log.fd, log.end), static_cast<long>(::getpid()),
                   log.finishes_journal};
}

bool past_bound(const SetLog& log) { return log.records >= log_bound_records || log.end >= log_bound_bytes; }

Result open_log(const std::string& path, const Members& members, bool replay, SetLog& log) {
    Opened o;
    const SetLog::Written known = take_kept(log, path, o);
    Reading c;
    const std::string fault = read_log(path, members, known, replay, o, c);
    log.close();
    log = SetLog{};
    log.path = path;
    log.members = members;
    if (!fault.empty()) return fail(table_error::unusable_journal, path, fault);
    std::swap(log.fd, o.file.fd);
    if (c.end == 0) return {};  // none there, or made afresh at the next record
    log.generation = o.generation;
    log.size = o.file.st.st_size;
    if (known.end > 0 && o.generation == known.generation) log.written = known;
    log.end = c.end;
    log.records = c.records;
    log.finishes_journal = c.finishes_journal;
    if (!replay || c.records == 0) return {};
    return write_again(c, path);
}

LogLook look_at_log(const std::string& path, const Members& members) {
    LogLook l;
    Opened o;
    Reading c;
    const std::string fault = read_log(path, members, {}, true, o, c);
    l.what = o.named.what;
    if (!o.named.there) return l;
    l.fault = fault;
    l.records = c.records;
    l.bytes = c.end;
    if (l.fault.empty() && c.records > 0) l.fault = against_files(c, path, &l.written_meanwhile);
    l.kind = l.fault.empty() ? LogLook::usable : LogLook::unusable;
    return l;
}

Result make_ready(SetLog& log) {
    if (log.end != 0) return {};
    if (!make_log(log)) return fail_step(table_error::writing_file, log.path);
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!step_sync_folder(log.path)) return fail_step(table_error::writing_file, log.path, N_("Folder sync"));
    log.folder_synced = true;
    return {};
}

Result write_record(SetLog& log, const LogRecord& record, std::int64_t& length) {
    length = 0;
    if (log.end == 0 && !make_log(log)) return fail_step(table_error::writing_file, log.path);
    std::string bytes = encode_record(log.generation, record);
    const auto record_length = static_cast<std::int64_t>(bytes.size());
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
    // A log just made has its name for good once its folder is synced: once
    // for the log, never for a change after.
    const bool synced = step_sync(log.fd, log.path);
    if (!synced || (!log.folder_synced && !step_sync_folder(log.path))) {
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        Result r = fail_step(table_error::writing_file, log.path, synced ? N_("Folder") : "");
        // The record may have reached the disk all the same, or the log's name
        // may not last: it is taken back, durably, or the next taker of the
        // lock may find it whole.
        r.left = take_back(log, log.end) ? Left::nothing : Left::to_finish;
        return r;
    }
    log.folder_synced = true;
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

Result write_in_place(const LogRecord& record) { return write_files(record.files, {}); }

Result checkpoint(SetLog& log) {
    if (log.end == 0 || log.records == 0) return {};
    // The records are written again first: only what is synced is trusted, and
    // the files may have lost what they were given (a disk that dropped its
    // unsynced writes). Reading them gives the files to sync too.
    Reading c;
    read_records(log.fd, log.end, log.generation, log.members, path_folder(log.path), c, true, log.records);
    if (c.records != log.records) return kept_for_next(short_reading(c, log.path), log.path);
    if (Result written = write_again(c, log.path); !written) return kept_for_next(written, log.path);
    if (Result synced = sync_written(c, log.path); !synced) return kept_for_next(synced, log.path);
    const std::string head = header_bytes(log.generation + 1);
    if (!step_write(log.fd, log.path, 0, head.data(), head.size()))
        return kept_for_next(fail_step(table_error::writing_file, log.path), log.path);
    if (!step_sync(log.fd, log.path)) {
        // The header goes back as it was: the log keeps what it said it does.
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        Result r = kept_for_next(fail_step(table_error::writing_file, log.path, N_("Sync")), log.path);
        const std::string old_head = header_bytes(log.generation);
        step_write(log.fd, log.path, 0, old_head.data(), old_head.size());
        return r;
    }
    ++log.generation;
    log.end = records_at;
    log.records = 0;
    log.finishes_journal = false;
    log.written = {};
    return {};
}

}  // namespace table_journal::parts
