// A change: its writes held in memory until the commit, when the original
// bytes of everything about to change go to the journal, which is made
// durable before any file is touched; then the files are written in place
// and made durable, and the journal is marked spent (removed when the
// program ends).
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
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_limits.h"

namespace table_journal::parts {

using namespace file_bytes;

State& state() {
    static State s;
    return s;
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

}  // namespace table_journal::parts

namespace table_journal {

using namespace parts;

namespace {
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

void remove_spent() { remove_spent_journals(state()); }

bool spent_left() { return !state().spent.empty(); }

}  // namespace table_journal
