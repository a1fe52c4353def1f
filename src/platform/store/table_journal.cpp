// A change: its writes held in memory until the commit, when its new bytes
// go to the set's log as one record, synced; the files are then written in
// place, unsynced. Every step moves the change's state on, and each move is
// checked against the state it comes from.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/store/journal_parts.h"
#include "platform/store/set_log.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace table_journal::parts {

using namespace file_bytes;

State& state() {
    static State s;
    return s;
}

// ---- The change's states.

namespace {
bool allowed(ChangeState from, ChangeState to) {
    using S = ChangeState;
    switch (to) {
    case S::none:
        return true;  // the set let go of, whatever became of the change
    case S::locked:
        return from == S::none || from == S::files_written || from == S::checkpointing;
    case S::record_written:
        return from == S::locked;
    case S::record_durable:
        return from == S::record_written;
    case S::files_written:
        return from == S::record_durable;
    case S::checkpointing:
        return from == S::locked;
    case S::error:
        return from != S::none;
    }
    return false;
}
}  // namespace

void move_to(ChangeState to) {
    State& s = state();
#ifdef QUIZ_STORE_CHECKS
    if (!allowed(s.change, to)) {
        std::fprintf(stderr, "store: a change cannot go from state %d to state %d\n", static_cast<int>(s.change),
                     static_cast<int>(to));
        std::abort();
    }
#else
    (void)allowed;
#endif
    s.change = to;
}

// ---- Commit.

struct HeldFiles {
    std::vector<HeldFile> files;
    ~HeldFiles() {
        for (HeldFile& f : files) f.release();
    }
};

// What a region writes over: the file's bytes before the change, zeros past
// its end (a replay checks them, so that it never writes over another
// program's bytes).
Result replaced_bytes(const HeldFile& f, Region& r) {
    r.replaced.assign(r.bytes.size(), '\0');
    const std::int64_t stop = f.created ? 0 : std::min(f.start_size, r.offset + static_cast<std::int64_t>(r.bytes.size()));
    if (stop > r.offset && !read_whole_at(f.fd, r.offset, r.replaced.data(), static_cast<std::size_t>(stop - r.offset)))
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        return fail_step(table_error::reading_file, f.path, N_("Log"));
    return {};
}

// The new bytes of everything the held writes change, as the log keeps them.
// Held bytes that equal the file's change nothing and would cost the record
// bytes and the files a write (a record rewritten as it was, a file not
// changed at all, an index node of which one entry moved): a region the file
// holds is cut to the span from its first changed byte to its last, and
// dropped when none changed. The log's records are written again in order,
// so the bytes left out are the file's as the records before left it.
Result new_bytes(std::vector<HeldFile>& files, LogRecord& record) {
    for (HeldFile& f : files) {
        if (!same_folder(f.path, state().journal))
            return fail(table_error::writing_file, f.path, kit_line(kit_lines::not_beside_log, {state().log.path}));
        if (f.created && exists_at(f.path)) {  // taken since the change made it
            errno = EEXIST;
            return fail_step(table_error::writing_file, f.path);
        }
        std::vector<Region> changed;
        for (const auto& [offset, bytes] : f.regions) {
            const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
            std::string old(bytes.size(), '\0');
            errno = 0;  // a file found shorter than it was sets none
            const bool within = !f.created && end <= f.kept;
            if (within && !read_whole_at(f.fd, offset, old.data(), old.size()))
                // TRANSLATORS: a line under an error page's title, at most 70 columns.
                return fail_step(table_error::reading_file, f.path, N_("Log"));
            std::size_t first = 0, last = bytes.size();
            if (within) {
                while (first < last && static_cast<std::uint8_t>(old[first]) == bytes[first]) ++first;
                while (last > first && static_cast<std::uint8_t>(old[last - 1]) == bytes[last - 1]) --last;
            }
            if (first >= last) continue;
            Region r{offset + static_cast<std::int64_t>(first),
                     std::string(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(last)),
                     {}};
            if (within) r.replaced = old.substr(first, last - first);
            else if (Result read = replaced_bytes(f, r); !read) return read;
            changed.push_back(std::move(r));
        }
        if (changed.empty() && !f.created && f.size == f.start_size && f.kept == f.start_size) continue;
        record.files.push_back({path_name(f.path), f.path, f.created ? -1 : f.kept, f.size,
                                f.created ? 0 : f.start_size, std::move(changed), f.created ? -1 : f.fd,
                                f.start_size});
    }
    return {};
}

// A failure: the store refuses another change until the set is taken again.
Result failed(Result r, Left left) {
    r.left = left;
    move_to(ChangeState::error);
    return r;
}

// The record is written and synced (the change is made), then the files.
Result log_change(const LogRecord& record) {
    SetLog& log = state().log;
    std::int64_t length = 0;
    move_to(ChangeState::record_written);
    if (Result r = write_record(log, record, length); !r) return failed(r, Left::nothing);
    if (Result r = sync_record(log, length); !r) return failed(r, r.left);
    move_to(ChangeState::record_durable);
    // A name the change makes that was taken meanwhile stops it before any
    // file is touched: the record is taken back.
    if (Result r = make_new_files(record); !r) {
        log.end -= length;
        --log.records;
        return failed(r, take_back(log, log.end) ? Left::nothing : Left::to_finish);
    }
    // Durable: the files must hold the record before anything reads them, so a
    // write that fails is tried once more; should it fail again, the next
    // taker of the lock writes the record.
    if (Result r = write_in_place(record); !r && !write_in_place(record)) return failed(r, Left::change);
    note_written(log, record.finishes_journal);
    move_to(ChangeState::files_written);
    move_to(ChangeState::locked);
    return {};
}

// The log of the last set this program let go of, checkpointed and removed
// under the set's lock when no other program holds it (one that does will
// see to it), as SQLite removes its -wal at the last close: a set at rest is
// its tables, which copies, zips and read-only media take as they are, and a
// program that edits them while none of ours runs is never written over by a
// record. The removal needs no folder sync: a log that comes back holds
// nothing, its header synced with the next generation; nor is one that
// cannot be removed a failure, for the same reason.
Result checkpoint_due(State& s) {
    State::Due due;
    std::swap(due, s.due);
    if (due.lock_path.empty() || s.lock_fd >= 0) return {};
    const int fd = ::open(due.lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    Result r;
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !pending(due.journal) &&
        (r = open_log(due.log, member_keys(due.files, due.journal), false, s.log)) &&
        (r = parts::checkpoint(s.log)) && s.log.fd >= 0) {
        s.log.close();
        // One that cannot go holds nothing now: the next program's end removes it.
        step_remove(due.log);
    }
    if (fd >= 0) ::close(fd);
    return r;
}

// As the program lets go of the set: the log of the last set it held is checkpointed and removed.
Result remove_spent_journals(State& s) {
    Result r = checkpoint_due(s);
    if (s.lock_fd < 0) s.log.close();  // the program lets go of the set
    return r;
}

}  // namespace table_journal::parts

namespace table_journal {

using namespace parts;

Result begin(const std::string& journal_path, const std::string& intent) {
    if (static_cast<std::int64_t>(intent.size()) > table_limits::largest_intent)
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        return fail(table_error::writing_file, journal_path, N_("The change's intent is too long"));
    if (state().change == ChangeState::error)
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        return fail(table_error::writing_file, journal_path, N_("A change failed; the set must be taken again first"));
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!state().log_read) return fail(table_error::writing_file, journal_path, N_("The set's log was not read"));
    if (journal_path != state().to_replay && pending(journal_path))
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        return fail(table_error::writing_file, journal_path, N_("An unfinished change is waiting"));
    State& s = state();
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (s.active || !hold_table_writes()) return fail(table_error::writing_file, journal_path, N_("A change is already open"));
    s.active = true;  // to_replay stays: the commit removes the journal it replays
    s.journal = journal_path;
    s.intent = intent;
    return {};
}

bool active() { return state().active; }

Result commit() {
    State& s = state();
    if (!s.active) return {};
    s.active = false;
    HeldFiles held{take_held_writes()};
    LogRecord record{s.intent, !s.to_replay.empty(), {}};
    Result r = new_bytes(held.files, record);
    if (!r) return failed(r, Left::nothing);
    if (!record.files.empty())
        if (r = log_change(record); !r) return r;
    if (s.to_replay.empty()) return {};
    // The journal the change replays is done with: its original bytes went back
    // (synced) before the change began, and the record says so, should it stay.
    if (r = remove_journal(s.to_replay); !r) return failed(r, Left::change);
    s.to_replay.clear();
    return {};
}

void abandon() {
    State& s = state();
    if (!s.active) return;
    s.active = false;
    HeldFiles held{take_held_writes()};  // the files it makes were never on the disk
}

Result checkpoint(bool only_when_due) {
    State& s = state();
    if (!s.log_read || (only_when_due && !past_bound(s.log))) return {};
    move_to(ChangeState::checkpointing);
    if (Result r = parts::checkpoint(s.log); !r) return failed(r, Left::nothing);
    move_to(ChangeState::locked);
    return {};
}

Result prepare_log() {
    State& s = state();
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!s.log_read) return fail(table_error::writing_file, s.log.path, N_("The set's log was not read"));
    return make_ready(s.log);
}

std::int64_t log_records() { return state().log_read ? state().log.records : 0; }

Result remove_spent() { return remove_spent_journals(state()); }

bool spent_left() { return !state().due.lock_path.empty(); }

Result recover(const std::string& journal_path, const std::string& log_path, const std::vector<std::string>& files,
               bool replaying, std::string& intent) {
    intent.clear();
    State& s = state();
    s.members = member_keys(files, journal_path);
    s.journal = journal_path;
    s.files = files;
    if (Result r = upgrade_first_layout(log_path); !r) return r;
    // The log before an older version's journal: every change it holds was
    // made after the journal's original bytes went back.
    if (Result r = open_log(log_path, s.members, true, s.log); !r) return r;
    s.log_read = true;
    Result r = finish_old_journal(journal_path, s.members, s.log.finishes_journal, replaying, intent);
    if (r && !intent.empty()) s.to_replay = journal_path;
    return r;
}

LogLook look_log(const std::string& log_path, const std::vector<std::string>& files) {
    // A log in the first layout is the upgrade's to read, as the lock is taken.
    if (first_layout(log_path)) return {LogLook::usable, "a log in an earlier layout", {}, 0, 0, false};
    return look_at_log(log_path, member_keys(files, log_path));
}

Result set_aside(const std::string& journal_path, const std::string& to) {
    if (!rename_new(journal_path, to)) return fail_step(table_error::writing_file, to);
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return step_sync_folder(journal_path) ? Result{} : fail_step(table_error::writing_file, journal_path, N_("Folder"));
}

}  // namespace table_journal
