// A set made elsewhere (quizmake new, in a private folder beside the set) is
// moved to its names, all or none even when killed: the journal first holds
// what each name held (nothing, or a regular file's bytes), which the next
// taker of the set puts back. The first file, the set's lock file, is locked
// before it has its name.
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
#include "platform/texts.h"

namespace table_journal::parts {

using namespace file_bytes;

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
        if (file_status::lstat_untimed(m.to.c_str(), &st) == 0) {
            // TRANSLATORS: a line under an error page's title, at most 70 columns.
            if (!S_ISREG(st.st_mode)) return fail(table_error::writing_file, m.to, N_("Not a file"));
            if (st.st_size > table_limits::largest_file)
                // TRANSLATORS: a line under an error page's title, at most 70 columns.
                return fail(table_error::writing_file, m.to, N_("Larger than any table or index"));
            r.size = st.st_size;
            Region whole{0, std::string(static_cast<std::size_t>(st.st_size), '\0'), {}};
            int fd = ::open(m.to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            bool read = fd >= 0 && read_whole_at(fd, 0, whole.bytes.data(), whole.bytes.size());
            if (fd >= 0) ::close(fd);
            // TRANSLATORS: a line under an error page's title, at most 70 columns.
            if (!read) return fail(table_error::reading_file, m.to, N_("Journal"));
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
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        if (!step_sync_folder(file)) return fail_step(table_error::writing_file, file, N_("Folder"));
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


}  // namespace table_journal::parts

namespace table_journal {

using namespace parts;

Result place(const std::string& journal_path, const std::vector<Move>& moves) {
    if (moves.empty()) return {};
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (pending(journal_path)) return fail(table_error::writing_file, journal_path, N_("An unfinished change is waiting"));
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
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (fd < 0) return fail(table_error::opening_file, journal_path, N_("Another program is at work on it"));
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

}  // namespace table_journal
