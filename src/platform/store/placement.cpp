// quizmake new's placement: files built elsewhere (a private folder beside the
// set) take the set's names through the set's log, all or none even when
// killed. The files are synced where they are; then one record holds every
// file's whole new bytes (a free name is made by it); once it is durable the
// change is made. The files are then renamed
// into place and checkpointed (written again from the record, synced, their
// folder synced). A cut after the record is mended by whoever writes the
// log's records again: the next taker of the set's lock or, where BASE.CFG
// did not get its name, the next new (finish_unplaced). The new BASE.CFG is
// locked before it has its name, so that whoever opens the set meanwhile
// waits until all is in place.
//
// A set that exists is locked by the caller: its log's records since the
// last checkpoint come before this one, and the program's end removes the
// log as ever. A brand-new set gets a log of its own, removed at the end.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "platform/store/journal_parts.h"
#include "platform/store/set_log.h"
#include "platform/tables/file_status.h"
#include "platform/tables/table_errors.h"
#include "platform/texts.h"

namespace table_journal::parts {
namespace {

// The record of a placement: each name is cut to nothing and given its new
// file's bytes, made where the name is free.
Result whole_files(const std::vector<Move>& moves, const std::string& log_path, LogRecord& record) {
    for (const Move& m : moves) {
        if (!same_folder(m.to, log_path))
            return fail(table_error::writing_file, m.to, kit_line(kit_lines::not_beside_log, {log_path}));
        LoggedFile f{path_name(m.to), m.to, -1, 0, 0, {}, -1, 0};
        Region whole;
        if (!read_start(m.from, -1, whole.bytes)) return fail_step(table_error::reading_file, m.from);
        struct stat st {};
        if (file_status::lstat_untimed(m.to.c_str(), &st) == 0) {
            // TRANSLATORS: a line under an error page's title, at most 70 columns.
            if (!S_ISREG(st.st_mode)) return fail(table_error::writing_file, m.to, N_("Not a file"));
            if (!read_start(m.to, static_cast<std::int64_t>(whole.bytes.size()), whole.replaced))
                return fail_step(table_error::reading_file, m.to);
            f.kept = 0;
            f.size_before = st.st_size;
        } else if (errno != ENOENT) {
            return fail_step(table_error::opening_file, m.to);
        }
        whole.replaced.resize(whole.bytes.size(), '\0');
        f.size = static_cast<std::int64_t>(whole.bytes.size());
        if (f.size > 0) f.regions.push_back(std::move(whole));
        record.files.push_back(std::move(f));
    }
    return {};
}

// Makes the files about to be moved durable, and their names where they are
// now: a name given in the set must lead to a file's final bytes, never to
// what it held while it was built, which no record explains.
Result sync_sources(const std::vector<Move>& moves) {
    for (const Move& m : moves) {
        const int fd = ::open(m.from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool synced = fd >= 0 && step_sync(fd, m.from);
        if (fd >= 0) ::close(fd);
        if (!synced) return fail_step(table_error::writing_file, m.from);
    }
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return step_sync_folder(moves[0].from) ? Result{} : fail_step(table_error::writing_file, moves[0].from, N_("Folder"));
}

// After the record is durable: each file takes its name (a free one only
// while it is free), the names are made durable (the checkpoint must never
// start the log afresh over a name that may still lead to the old file), and
// the log is checkpointed, which writes the record again: a file whose
// rename failed is written in place there.
Result move_in(const std::vector<Move>& moves, const LogRecord& record, SetLog& log) {
    for (std::size_t i = 0; i < moves.size(); ++i)
        record.files[i].kept >= 0 ? step_rename(moves[i].from, moves[i].to) : rename_new(moves[i].from, moves[i].to);
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!step_sync_folder(log.path)) return fail_step(table_error::writing_file, log.path, N_("Folder"));
    return checkpoint(log);
}

}  // namespace
}  // namespace table_journal::parts

namespace table_journal {

using namespace parts;

Result place(const std::string& log_path, const std::vector<Move>& moves, const std::vector<std::string>& files) {
    if (moves.empty()) return {};
    State& s = state();
    const bool locked = s.lock_fd >= 0 && s.log_read;
    SetLog own;  // a brand-new set's
    own.path = log_path;
    own.members = member_keys(files, log_path);
    SetLog& log = locked ? s.log : own;
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!locked && exists_at(log_path)) return fail(table_error::writing_file, log_path, N_("An unfinished change is waiting"));
    const int lock_fd = ::open(moves[0].from.c_str(), O_RDONLY | O_CLOEXEC);  // nobody else knows it yet
    LogRecord record;
    Result r = lock_fd >= 0 && ::flock(lock_fd, LOCK_EX) == 0 ? whole_files(moves, log_path, record)
                                                              : fail_step(table_error::opening_file, moves[0].from);
    if (r) r = sync_sources(moves);
    std::int64_t length = 0;
    if (r) r = write_record(log, record, length);
    // A brand-new set's log is locked as it is made: a new that finds it
    // beside no BASE.CFG leaves it to its writer.
    if (r && !locked) ::flock(log.fd, LOCK_EX | LOCK_NB);
    if (r) r = sync_record(log, length);
    if (r && !(r = move_in(moves, record, log))) r.left = Left::change;
    // A brand-new set's log goes once it holds nothing (checkpointed, or no
    // record reached it): one that comes back means nothing.
    if (!locked && log.fd >= 0) {
        const bool spent = log.records == 0 && r.left != Left::to_finish;
        own.close();
        if (spent) step_remove(log_path);
    }
    if (lock_fd >= 0) ::close(lock_fd);
    return r;
}

Result finish_unplaced(const std::string& journal_path, const std::string& log_path,
                       const std::vector<std::string>& files, const std::string& lock_path, bool& other) {
    other = false;
    if (exists_at(lock_path)) return {};
    const Members members = member_keys(files, log_path);
    if (pending(journal_path)) return finish_old_unplaced(journal_path, members, other);
    if (!exists_at(log_path)) return {};
    const int fd = ::open(log_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        return fail(table_error::opening_file, log_path, N_("Another program is at work on it"));
    }
    // A placement's record is carried out, or a log holding nothing goes. A
    // log that cannot be written again is another change's, and is left.
    SetLog log;
    Result r = open_log(log_path, members, true, log);
    if (r) r = checkpoint(log);
    log.close();
    if (r) r = remove_journal(log_path);
    other = !r;
    if (fd >= 0) ::close(fd);
    return {};
}

}  // namespace table_journal
