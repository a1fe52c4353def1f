// Recovery: what a killed program left at a journal's name is finished by
// the next taker of the set's lock. The original bytes go back, file by file
// (a file the change made is removed), each synced, then the folder; a
// journal whose change carries an intent stays for the change that carries
// it out again to replace.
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
#include "platform/store/set_log.h"
#include "platform/tables/file_bytes.h"
#include "platform/tables/file_status.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_limits.h"
#include "platform/texts.h"

namespace table_journal::parts {

using namespace file_bytes;

// ---- Putting files back.

void Restorer::begin(const std::string& path, std::int64_t size) {
    if (!result_) return;
    path_ = path;
    size_ = size;
    if (size < 0) {
        if (!step_remove(path_)) result_ = fail_step(table_error::writing_file, path_);
        return;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || file_status::fstat_untimed(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        result_ = fail_step(table_error::opening_file, path_, N_("Journal"));
}

void Restorer::write(std::int64_t offset, const char* data, std::size_t size) {
    if (result_ && !step_write(fd_, path_, offset, data, size))
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        result_ = fail_step(table_error::writing_file, path_, N_("Journal"));
}

void Restorer::finish() {
    if (result_ && fd_ >= 0 && !(step_truncate(fd_, path_, size_) && step_sync(fd_, path_)))
        // TRANSLATORS: a line under an error page's title, at most 70 columns.
        result_ = fail_step(table_error::writing_file, path_, N_("Journal"));
    close();
}

// ---- Recovery.

Result remove_journal(const std::string& journal) {
    if (!step_remove(journal) || !step_sync_folder(journal)) return fail_step(table_error::writing_file, journal);
    return {};
}

// Puts one file back as the journal holds it.
Result restore(const std::string& folder, const FileRecord& f) {
    Restorer restorer;
    restorer.begin(folder + f.name, f.size);  // a name this program wrote from the set's own path
    for (const Region& r : f.regions) restorer.write(r.offset, r.bytes.data(), r.bytes.size());
    restorer.finish();
    return restorer.result();
}

// The folder's entries, once files are back: a file the change made is gone for good.
Result sync_rolled_back(const std::string& journal_path) {
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return step_sync_folder(journal_path) ? Result{} : fail_step(table_error::writing_file, journal_path, N_("Folder"));
}

// Puts back what the journal of a change that failed at its commit holds.
Result roll_back(const std::string& journal_path, const Journal& j) {
    std::string folder = path_folder(journal_path);
    for (const FileRecord& f : j.files)
        if (Result r = restore(folder, f); !r) return r;
    return sync_rolled_back(journal_path);
}

// Puts back what a journal found whole holds, reading it a second time.
Result roll_back_from(const std::string& journal_path, const JournalFile& file, const Members& members) {
    Restorer restorer;
    Look again;
    const bool whole = walk_journal(file, members, again, &restorer);
    if (!restorer.result()) return restorer.result();
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (!whole || !again.fault.empty()) return fail(table_error::reading_file, journal_path, N_("Changed while it was read"));
    return sync_rolled_back(journal_path);
}

}  // namespace table_journal::parts

namespace table_journal {

using namespace parts;

Result recover(const std::string& journal_path, const std::string& log_path, const std::vector<std::string>& files,
               bool replaying, std::string& intent) {
    intent.clear();
    State& s = state();
    std::string temporary = temporary_name(journal_path);
    if (exists_at(temporary) && !step_remove(temporary)) return fail_step(table_error::writing_file, temporary);
    s.members = member_keys(files, journal_path);
    s.journal = journal_path;
    s.files = files;
    // The log first: every change it holds was made after any rollback
    // journal's original bytes went back.
    if (Result r = open_log(log_path, s.members, true, s.log); !r) return r;
    s.log_read = true;
    JournalFile file;
    const Look l = look_at(journal_path, s.members, file);
    if (l.kind == Look::nothing || l.kind == Look::spent) return {};
    // Cut short by a crash in the middle of writing it: nothing was changed yet.
    // Or finished: its bytes went back, and the log holds the replay of its intent.
    if (l.kind == Look::cut_short || (l.kind == Look::unfinished && s.log.finishes_journal))
        return remove_journal(journal_path);
    if (l.kind == Look::unusable) return fail(table_error::unusable_journal, journal_path, l.fault);
    if (Result r = roll_back_from(journal_path, file, s.members); !r) return r;
    if (l.intent.empty() || !replaying) return remove_journal(journal_path);
    // The journal stays until the change that carries its intent out again is in the log.
    intent = l.intent;
    s.to_replay = journal_path;
    return {};
}

Result forget_log(const std::string& log_path) {
    return exists_at(log_path) ? remove_journal(log_path) : Result{};
}

LogLook look_log(const std::string& log_path, const std::vector<std::string>& files) {
    return look_at_log(log_path, member_keys(files, log_path));
}

Look look(const std::string& journal_path, const std::vector<std::string>& files) {
    JournalFile file;
    return look_at(journal_path, member_keys(files, journal_path), file);
}

Result set_aside(const std::string& journal_path, const std::string& to) {
    if (!table_write_allowed("rename", to)) return fail(table_error::writing_file, to);
    if (!rename_new(journal_path, to)) return fail_step(table_error::writing_file, to);
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    return step_sync_folder(journal_path) ? Result{} : fail_step(table_error::writing_file, journal_path, N_("Folder"));
}

bool unfinished(const std::string& journal_path) {
    return pending(journal_path) || exists_at(temporary_name(journal_path));
}
}  // namespace table_journal
