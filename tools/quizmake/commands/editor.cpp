/*
 * Runs the author's text editor on a private temporary file and reports how it ended.
 * PrivateTempFile creates the file with mkostemps and closes it at once. Each write or read then
 * reopens it by path without following links and checks that it is a regular file, and the
 * destructor unlinks it unless keep() was called. run_editor takes the command from VISUAL or
 * EDITOR through split_at_blanks, or tries sensible-editor and then vi. spawn_and_wait starts the
 * command with posix_spawnp and waits for it, while this process ignores SIGINT and SIGQUIT.
 */
#include "commands/editor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {
// Runs argv and waits; the result of posix_spawnp (an errno value, 0 when it
// started) and, when it started, its wait status.
int spawn_and_wait(const std::vector<std::string>& argv, int& wait_status) {
    std::vector<char*> args;
    // posix_spawnp takes char* arrays; the strings in argv stay alive until the call returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    // The child gets default SIGINT and SIGQUIT handling back; without this it would inherit the
    // ignored dispositions set just below.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // Ctrl-C in the editor is the editor's: it must not end us and leave the file behind.
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = 0;
    // The editor gets this process's environment; the result is 0 or an errno value, not -1 and
    // errno.
    int result = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    if (result == 0) {
        // Retried when a signal interrupts waitpid, so wait_status holds the editor's real end.
        while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
    }
    // The old handlers come back whether or not the spawn worked.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    posix_spawnattr_destroy(&attributes);
    return result;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    // Words joined with single blanks, for naming the command in error messages.
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

bool plain_file(int fd) {
    struct stat st {};
    // Checks the descriptor that was opened rather than the path, so a directory or device put at
    // the path is refused.
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

PrivateTempFile::PrivateTempFile(const std::string& name_hint, const std::string& suffix) {
    const char* tmpdir = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path.
    std::string dir = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
    std::string word;
    // Only ASCII letters and digits survive, so the hint cannot add a '/' or '..' to the name.
    for (char c : name_hint) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) word += c;
    }
    // A set "/data/quiz" with suffix ".csv" gives "/tmp/quizmake-quiz-XXXXXX.csv", where mkostemps
    // replaces the six X's.
    std::string name = dir + "/quizmake-" + word + (word.empty() ? "" : "-") + "XXXXXX" + suffix;
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // The suffix length tells mkostemps to keep ".csv" after the X's.
    int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);  // mode 0600
    // On failure path_ stays empty, so ok() is false and the destructor does nothing.
    if (fd < 0) return;
    close(fd);
    path_ = buffer.data();
}

PrivateTempFile::~PrivateTempFile() {
    if (ok() && !kept_) unlink(path_.c_str());
}

bool PrivateTempFile::write(const std::string& content) const {
    // O_NOFOLLOW refuses a symbolic link at the path; O_TRUNC drops the old contents before
    // writing.
    int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool good = plain_file(fd);
    // Loops over partial writes; a write of 0 bytes counts as failure and ends the loop.
    for (std::size_t done = 0; good && done < content.size();) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        good = n > 0;
        if (good) done += static_cast<std::size_t>(n);
    }
    // A failing close also fails the write.
    return close(fd) == 0 && good;
}

bool PrivateTempFile::read(std::string& content) const {
    int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool good = plain_file(fd);
    content.clear();
    char chunk[65536];
    while (good) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the file; a negative result other than EINTR fails the read.
        if (n <= 0) {
            good = n == 0;
            break;
        }
        content.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return good;
}

std::vector<std::string> split_at_blanks(const std::string& command) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    // Splits at spaces, tabs and newlines with no quoting: "code --wait" gives {"code", "--wait"},
    // and a blank string gives nothing.
    while ((pos = command.find_first_not_of(" \t\n", pos)) != std::string::npos) {
        std::size_t end = command.find_first_of(" \t\n", pos);
        words.push_back(command.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

std::vector<std::string> editor_from_environment() {
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(name);
        // A variable that is set but blank is skipped, like an unset one.
        std::vector<std::string> words = split_at_blanks(value ? value : "");
        if (!words.empty()) return words;
    }
    return {};
}

bool run_editor(const std::string& file, std::string& error) {
    std::vector<std::vector<std::string>> candidates{editor_from_environment()};
    // With no editor in the environment, the two usual editors are tried in turn.
    if (candidates[0].empty()) candidates = {{"sensible-editor"}, {"vi"}};
    // Taken by value, since the file is appended to this copy.
    for (std::vector<std::string> command : candidates) {
        std::string name = joined(command);
        command.push_back(file);
        int status = 0;
        int result = spawn_and_wait(command, status);
        // Only the two-entry list skips a missing program: a missing VISUAL or EDITOR program is
        // reported at once.
        if (result == ENOENT && candidates.size() > 1) continue;  // try the next of the usual editors
        if (result != 0) {
            error = "cannot run the editor \"" + name + "\": " + std::strerror(result);
            return false;
        }
        // Only exit status 0 counts as a finished edit; a nonzero status or a signal is an error.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        error = "the editor \"" + name + "\" " +
                (WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                   : "was ended by signal " + std::to_string(WTERMSIG(status)));
        return false;
    }
    // Reached only when both sensible-editor and vi were missing.
    error = "no editor found: set VISUAL or EDITOR";
    return false;
}
