// The set's lock (an flock on its configuration table, held for a change)
// and its use (a byte lock on the same file, shared by readers, alone for a
// program that rewrites what they read). Both are waited for without
// spinning, on the machine's clock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/machine.h"
#include "platform/store/journal_parts.h"
#include "platform/tables/file_status.h"
#include "platform/tables/table_errors.h"
#include "platform/texts.h"

namespace table_journal {

using namespace parts;

namespace {

constexpr std::int64_t lock_check_us = 25'000;
constexpr std::int64_t patience_us = 1'000'000;

// Whether fd is still the file at path: a set made anew (quizmake new --force)
// puts a new file at the lock's name, and its lock is the one that counts.
bool still_named(int fd, const std::string& path) {
    struct stat held {}, named {};
    return file_status::fstat_untimed(fd, &held) == 0 && file_status::stat_untimed(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// One try at a lock, never waiting: taken, held by another program, or failed.
enum class Try { taken, held, failed };
struct LockKind {
    int open_flags;
    Try (*try_on)(int fd);
};

// Opens the file at path and locks it. A blocking lock cannot be timed, so
// while another program holds it the lock is asked for again at fixed
// deadlines, sleeping in between; after a second, and at every check after
// that, waiting is called. Unless patient, gives up at once (busy). The
// descriptor that holds the lock, or -1.
int take_lock(const std::string& path, const LockKind& kind, bool patient, const std::function<void(bool)>& waiting,
              Result& r, bool& busy) {
    busy = false;
    // The machine's clock, so that a test's machine can run the wait on its own time.
    const std::int64_t started = machine().now_us();
    std::int64_t deadline = started;
    bool told = false;
    for (;;) {
        int fd = ::open(path.c_str(), kind.open_flags | O_CLOEXEC);
        if (fd < 0) {
            r = fail(table_error::opening_file, path);
            return -1;
        }
        Try t = kind.try_on(fd);
        if (t == Try::taken && still_named(fd, path)) return fd;
        ::close(fd);
        if (t == Try::taken) continue;  // taken on a file no longer at its name: at once on the one there now
        if (t == Try::failed) {
            // TRANSLATORS: a line under an error page's title, at most 70 columns.
            r = fail(table_error::opening_file, path, N_("Lock"));
            return -1;
        }
        if (!patient) {
            busy = true;
            return -1;
        }
        if (machine().now_us() - started >= patience_us && waiting) {
            waiting(!told);
            told = true;
        }
        deadline = std::max(deadline + lock_check_us, machine().now_us());
        machine().sleep_until_us(deadline);
    }
}

Try try_flock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Try::taken;
    return errno == EWOULDBLOCK || errno == EINTR ? Try::held : Try::failed;
}

// The use lock is a lock on one byte far past anything a table holds: an
// open file description's lock, which flock never meets and which stays
// while other descriptors of the file are closed. The browser's C library
// names it, but its files lock nothing (its machine holds them instead).
#if defined(F_OFD_SETLK) && !defined(__EMSCRIPTEN__)
constexpr off_t use_byte = 0x7FFFFFFF;

// The use byte, as a lock of type asks for it.
struct flock use_range(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = use_byte;
    range.l_len = 1;
    return range;
}

Try try_byte_lock(int fd, short type) {
    struct flock range = use_range(type);
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return Try::taken;
    return errno == EAGAIN || errno == EACCES || errno == EINTR ? Try::held : Try::failed;
}

// Whether the use that refused ours is another program's alone (a change
// under way) rather than the shared one of games being played.
bool held_alone(int fd) {
    struct flock range = use_range(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type == F_WRLCK;
}
#else
Try try_byte_lock(int, short) { return Try::taken; }
bool held_alone(int) { return false; }
#endif

Try try_shared_use(int fd) { return try_byte_lock(fd, F_RDLCK); }
Try try_sole_use(int fd) { return try_byte_lock(fd, F_WRLCK); }  // a write lock needs a descriptor that may write

int use_fd = -1;
}  // namespace

Result lock(const std::string& path, const std::function<void(bool)>& waiting) {
    State& s = state();
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (s.lock_fd >= 0) return fail(table_error::opening_file, path, N_("Already locked"));
    Result r;
    bool busy = false;
    int fd = take_lock(path, {O_RDONLY, try_flock}, true, waiting, r, busy);
    if (fd < 0) return r;
    s.lock_fd = fd;
    s.lock_path = path;
    move_to(ChangeState::locked);
    return {};
}

Result use(const std::string& path, Use how, bool wait, const std::function<void(bool)>& waiting, Busy& busy) {
    busy = Busy::no;
    // TRANSLATORS: a line under an error page's title, at most 70 columns.
    if (locked()) return fail(table_error::opening_file, path, N_("Used while locked"));
    stop_using();
    const LockKind kind = how == Use::shared ? LockKind{O_RDONLY, try_shared_use} : LockKind{O_RDWR, try_sole_use};
    Result r;
    bool refused = false;
    use_fd = take_lock(path, kind, wait, waiting, r, refused);
    if (refused) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        busy = fd >= 0 && held_alone(fd) ? Busy::alone : Busy::shared;
        if (fd >= 0) ::close(fd);
    }
    return r;
}

void stop_using() {
    if (use_fd >= 0) ::close(use_fd);
    use_fd = -1;
}

void unlock() {
    State& s = state();
    s.to_replay.clear();
    if (s.lock_fd < 0) return;
    // The log is checkpointed and removed as the program ends (a program
    // killed before leaves it for the next open, which writes it again).
    if (s.log_read && s.log.fd >= 0) s.due = {s.lock_path, s.journal, s.log.path, s.files};
    // The next lock reads the log afresh; kept open, the file cannot become
    // another under the same inode, and that lock may start after what this
    // program wrote itself.
    if (s.log.written.end == 0) s.log.close();
    s.log_read = false;
    move_to(ChangeState::none);
    ::close(s.lock_fd);  // closing the only descriptor lets go of the lock
    s.lock_fd = -1;
}

bool locked() { return state().lock_fd >= 0; }

}  // namespace table_journal
