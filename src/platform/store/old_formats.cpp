// The formats of older versions, read to bring a set up to date and never
// written: the rollback journal BASE.JNL and the first layout of the log.
// Whoever takes the set's lock runs the upgrade: a first-layout log is
// rewritten in this layout before the log is opened (its records are then
// written again as any log's are, checkpointed and removed as the program
// ends); a rollback journal left by a killed program of an older version has
// its original bytes put back after the log's records are written again, and
// its intent carried out again as a change through the log.
//
// The rollback journal. All integers are little-endian.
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
// crash while it was written: nothing had been changed yet. One whose first 8
// bytes are zeros was spent (its change committed) and means nothing. One that
// replaced another was written under BASE.JNL-new first; a leftover goes.
// A journal is read only where it is a regular file with one name, in pieces,
// every field checked as it comes in against what a change of the set can
// hold (table_limits.h): only the set's own files, each once, sizes a table
// or index can have, regions in order within them. One that is whole but
// breaks these rules, or anything else at its name, is refused and left.
//
// The log's first layout ("QUIZWAL1"): the header as this layout's (magic,
// generation, hash of both) in 24 bytes, its records following at once, laid
// out as this layout's records are. Rewritten, it is the same header in the
// first sector, zeros to byte 1024, and the same records from there; it is
// written under BASE.WAL-new, synced and renamed over the log, so a cut
// leaves the first layout or the rewritten one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/paths.h"
#include "platform/store/journal_parts.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace table_journal::parts {

using namespace file_bytes;

namespace {

constexpr char magic[8] = {'Q', 'U', 'I', 'Z', 'J', 'N', 'L', '1'};
constexpr char spent_mark[sizeof magic] = {};
constexpr char first_layout_magic[8] = {'Q', 'U', 'I', 'Z', 'W', 'A', 'L', '1'};
constexpr std::size_t first_layout_header = 24, records_at = 1024;
constexpr std::size_t ranges_kept = 8;  // of each file, for look()

std::string temporary_name(const std::string& path) { return path + "-new"; }

// A temporary file left by a killed writer goes: what it held was never in use.
Result remove_leftover(const std::string& path) {
    const std::string temporary = temporary_name(path);
    if (exists_at(temporary) && !step_remove(temporary)) return fail_step(table_error::writing_file, temporary);
    return {};
}


Look refused(Look l, std::string fault) {
    l.kind = Look::unusable;
    l.fault = std::move(fault);
    return l;
}

// A file as the journal holds it, to be put back: its size before the change
// (-1: the change made it) and the bytes its regions held.
struct Saved {
    std::string path;  // the set's own file, as the set names it
    std::int64_t size = -1;
    std::vector<Region> regions;
};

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
    // TRANSLATORS: a line under an error page's title, at most 70 columns with the system's message after it.
    if (got < 0) return refused(l, system_error(N_("Cannot be read: ")));
    const std::string_view start(head, static_cast<std::size_t>(got));
    const bool whole_head = got == sizeof head;
    if (whole_head && start == std::string_view(spent_mark, sizeof spent_mark)) l.kind = Look::spent;
    else if (start == std::string_view(magic, start.size())) l.kind = whole_head ? Look::unfinished : Look::cut_short;
    else if (!whole_head && start.find_first_not_of('\0') == std::string_view::npos) l.kind = Look::cut_short;
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    else return refused(l, N_("Does not begin as a journal does"));
    return l;
}


// Reads a journal front to back through its hash, in pieces: what it costs is
// bounded whatever the file claims. Each field is checked as it comes in; a
// fault counts only when the journal turns out whole (in one cut short by a
// crash any bytes may follow the part written), so the first is noted in
// look.fault and the reading goes on. Each file is kept in saved, its
// regions' bytes with it, to be put back once the whole journal is judged.
class Walk {
public:
    Walk(const JournalFile& file, const Members& members, Look& look)
        : in_(file.fd, file.st.st_size, 0), members_(members), look_(look) {}

    // True when the journal is whole: every field there, and the hash right.
    bool run() {
        std::uint64_t count = 0;
        if (!in_.take(sizeof magic, {}) || !intent() || !in_.number(4, count)) return false;
        if (count > members_.size())
            fault(kit_line(kit_lines::names_files, {std::to_string(count), std::to_string(members_.size())}));
        for (std::uint64_t i = 0; i < count; ++i)
            if (!file(i)) return false;
        const std::uint64_t computed = in_.hash;
        std::uint64_t stored = 0;
        return in_.number(8, stored) && stored == computed;
    }
    int read_error() const { return in_.error(); }  // errno, 0 when none
    std::vector<Saved> saved;  // whole only when the journal is, and without a fault

private:
    using Use = PieceReader::Use;

    void fault(const std::string& why) {
        if (look_.fault.empty()) look_.fault = why;
    }

    bool intent() {
        std::uint64_t n = 0;
        if (!in_.number(4, n)) return false;
        const bool kept = n <= static_cast<std::uint64_t>(table_limits::largest_intent);
        if (!kept)
            fault(kit_line(kit_lines::intent_past, {std::to_string(n), std::to_string(table_limits::largest_intent)}));
        return in_.take(n, kept ? Use([&](const char* p, std::size_t k) { look_.intent.append(p, k); }) : Use());
    }

    bool file(std::uint64_t index) {
        std::uint64_t name_length = 0, size = 0, regions = 0;
        Look::File f;
        const Use name = [&](const char* p, std::size_t k) { f.name.append(p, k); };
        if (!in_.number(2, name_length) || !in_.take(name_length, name) || !in_.number(8, size) || !in_.number(4, regions))
            return false;
        f.size = static_cast<std::int64_t>(size);
        const Member* member = check_file(f);
        if (look_.fault.empty()) saved.push_back({member->path, f.size, {}});
        std::uint64_t end = 0;
        for (std::uint64_t k = 0; k < regions; ++k)
            if (!region(f, end)) return false;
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
            fault(kit_line(kit_lines::names_stranger, {shown(f.name)}));
        else if (std::any_of(look_.files.begin(), look_.files.end(), same))
            fault(kit_line(kit_lines::names_twice, {shown(f.name)}));
        if (f.size < -1 || f.size > table_limits::largest_file)
            fault(kit_line(kit_lines::size_past,
                           {shown(f.name), std::to_string(f.size), std::to_string(table_limits::largest_file)}));
        return member;
    }

    // One region: where in its file, and the bytes it held there.
    bool region(Look::File& f, std::uint64_t& end) {
        std::uint64_t offset = 0, length = 0;
        if (!in_.number(8, offset) || !in_.number(4, length)) return false;
        const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(f.size, 0));
        const char* why = f.size < 0 ? kit_lines::region_of_new_file
                          : length == 0 ? kit_lines::empty_region
                          : offset < end ? kit_lines::region_before
                          : offset > size || length > size - offset ? kit_lines::region_past_size
                                                                     : nullptr;
        if (why)
            fault(kit_line(why, {shown(f.name), std::to_string(length), std::to_string(offset)}));
        else {
            end = offset + length;
            if (f.ranges.size() < ranges_kept)
                f.ranges.push_back({static_cast<std::int64_t>(offset), static_cast<std::int64_t>(end)});
        }
        ++f.regions;
        f.bytes += static_cast<std::int64_t>(std::min<std::uint64_t>(length, size));
        if (why || !look_.fault.empty()) return in_.take(length, {});
        std::string& bytes = saved.back().regions.emplace_back(Region{static_cast<std::int64_t>(offset), {}, {}}).bytes;
        return in_.take(length, [&bytes](const char* p, std::size_t k) { bytes.append(p, k); });
    }

    PieceReader in_;
    const Members& members_;
    Look& look_;
};


// The whole look at a journal's name: a journal is read through to its hash
// and judged, one too large for the set refused unread. Its files go to
// saved, when asked for, to be put back.
Look look_at(const std::string& journal, const Members& members, std::vector<Saved>* saved = nullptr) {
    JournalFile file;
    Look l = first_look(journal, file);
    if (l.kind != Look::unfinished) return l;
    const std::int64_t most = table_limits::largest_journal(static_cast<std::int64_t>(members.size()));
    if (file.st.st_size > most)
        return refused(l, kit_line(kit_lines::journal_past, {std::to_string(file.st.st_size), std::to_string(most)}));
    if (const std::int64_t hole = first_hole(file); hole < file.st.st_size)
        return refused(l, kit_line(kit_lines::journal_hole, {std::to_string(file.st.st_size), std::to_string(hole)}));
    Walk walk(file, members, l);
    const bool whole = walk.run();
    // TRANSLATORS: a line under an error page's title, at most 70 columns with the system's message after it.
    if (walk.read_error()) return refused(l, N_("Cannot be read: ") + std::string(std::strerror(walk.read_error())));
    if (!whole) return Look{Look::cut_short, l.what, {}, {}, {}};
    if (!l.fault.empty()) l.kind = Look::unusable;
    if (saved) *saved = std::move(walk.saved);
    return l;
}

}  // namespace

// Whether a journal lies at the name that is not spent: one holding a
// change, one cut short, or what cannot be one.
bool pending(const std::string& journal) {
    JournalFile file;
    const Look::Kind kind = first_look(journal, file).kind;
    return kind != Look::nothing && kind != Look::spent;
}

Result remove_journal(const std::string& journal) {
    if (!step_remove(journal) || !step_sync_folder(journal)) return fail_step(table_error::writing_file, journal);
    return {};
}

namespace {

// Puts back what a journal found whole holds: each file gets its old bytes
// and size (one the change made goes), synced, then the folder.
Result roll_back(const std::string& journal_path, const std::vector<Saved>& saved) {
    for (const Saved& f : saved) {
        if (f.size < 0) {
            if (!step_remove(f.path)) return fail_step(table_error::writing_file, f.path);
            continue;
        }
        JournalFile file;
        file.fd = ::open(f.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file.fd < 0 || file_status::fstat_untimed(file.fd, &file.st) != 0 || !S_ISREG(file.st.st_mode))
            // TRANSLATORS: a line under an error page's title, at most 70 columns.
            return fail_step(table_error::opening_file, f.path, N_("Journal"));
        bool ok = true;
        for (const Region& r : f.regions)
            ok = ok && step_write(file.fd, f.path, r.offset, r.bytes.data(), r.bytes.size());
        if (!(ok && step_truncate(file.fd, f.path, f.size) && step_sync(file.fd, f.path)))
            // TRANSLATORS: a line under an error page's title, at most 70 columns.
            return fail_step(table_error::writing_file, f.path, N_("Journal"));
    }
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return step_sync_folder(journal_path) ? Result{} : fail_step(table_error::writing_file, journal_path, N_("Folder"));
}

}  // namespace

Result finish_old_journal(const std::string& journal_path, const Members& members, bool finished, bool replaying,
                          std::string& intent) {
    intent.clear();
    if (Result r = remove_leftover(journal_path); !r) return r;
    std::vector<Saved> saved;
    const Look l = look_at(journal_path, members, &saved);
    if (l.kind == Look::nothing) return {};
    // Spent, or cut short by a crash in the middle of writing it: nothing to
    // put back. Or finished: its bytes went back, and the log holds the replay of its intent.
    if (l.kind == Look::spent || l.kind == Look::cut_short || (l.kind == Look::unfinished && finished))
        return remove_journal(journal_path);
    if (l.kind == Look::unusable) return fail(table_error::unusable_journal, journal_path, l.fault);
    if (Result r = roll_back(journal_path, saved); !r) return r;
    if (l.intent.empty() || !replaying) return remove_journal(journal_path);
    // The journal stays until the change that carries its intent out again is in the log.
    intent = l.intent;
    return {};
}

Result finish_old_unplaced(const std::string& journal_path, const Members& members, bool& other) {
    const Look l = look_at(journal_path, members);
    // A placement killed before its first file had its name moved nothing:
    // its journal names only files it would have made.
    const bool placing = l.kind == Look::cut_short ||
                         (l.kind == Look::unfinished &&
                          std::all_of(l.files.begin(), l.files.end(), [](const Look::File& f) { return f.size < 0; }));
    other = !placing && (l.kind == Look::unfinished || l.kind == Look::unusable);
    return placing || l.kind == Look::spent ? remove_journal(journal_path) : Result{};
}

bool first_layout(const std::string& log_path) {
    JournalFile file;
    char head[sizeof first_layout_magic] = {};
    return open_named(log_path, false, "a log", file).fault.empty() && file.fd >= 0 &&
           read_at(file.fd, 0, head, sizeof head) == sizeof head &&
           std::string_view(head, sizeof head) == std::string_view(first_layout_magic, sizeof head);
}

Result upgrade_first_layout(const std::string& log_path) {
    if (Result r = remove_leftover(log_path); !r) return r;
    if (!first_layout(log_path)) return {};
    const std::string temporary = temporary_name(log_path);
    std::string bytes;
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!read_start(log_path, -1, bytes)) return fail_step(table_error::reading_file, log_path, N_("Log"));
    bytes[7] = '2';  // the header's hash covers the magic: made again below
    std::string rewritten = bytes.substr(0, 16);
    put64(rewritten, fnv1a(rewritten));
    rewritten.resize(records_at, '\0');
    if (bytes.size() > first_layout_header) rewritten.append(bytes, first_layout_header);
    if (!table_write_allowed("create", temporary)) return fail_step(table_error::writing_file, temporary);
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail_step(table_error::writing_file, temporary);
    record_disk_step(DiskStep::Kind::create, temporary);
    const bool written = step_write(fd, temporary, 0, rewritten.data(), rewritten.size()) && step_sync(fd, temporary);
    ::close(fd);
    if (!written || !step_rename(temporary, log_path) || !step_sync_folder(log_path))
        return fail_step(table_error::writing_file, log_path);
    return {};
}

}  // namespace table_journal::parts

namespace table_journal {

using namespace parts;

Look look(const std::string& journal_path, const std::vector<std::string>& files) {
    return look_at(journal_path, member_keys(files, journal_path));
}

bool unfinished(const std::string& journal_path, const std::string& log_path) {
    return pending(journal_path) || exists_at(temporary_name(journal_path)) || first_layout(log_path);
}

}  // namespace table_journal
