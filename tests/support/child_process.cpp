/*
 * The constructor forks with two close-on-exec pipes, one each way; the child runs its work in
 * run_child and leaves through _exit. The parent reads the child's words into heard_ with hear(),
 * and wait_for searches them from searched_ on. go() writes one byte for the child's wait_go() to
 * read. end(), kill() and the destructor all come to reap(), which sets reaped_ so the child is
 * waited for once.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace {

using Clock = std::chrono::steady_clock;

// write may take fewer bytes than asked, so the loop continues from done; a zero or negative
// result gives false.
bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The marker that ready() writes and wait_ready() looks for among anything else the child says.
constexpr const char* ready_word = "\x01ready\n";

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Sends standard error where errors asks, runs work, and exits with its result, or 99 if it threw.
// Flushing first matters because _exit skips the library's own flush.
[[noreturn]] void run_child(const std::function<int(ChildSide&)>& work, ChildProcess::Errors errors, int to_parent,
                            int from_parent) {
    if (errors == ChildProcess::Errors::quiet) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
    } else if (errors == ChildProcess::Errors::to_parent) {
        ::dup2(to_parent, STDERR_FILENO);
    }
    ChildSide side(to_parent, from_parent);
    int status = 98;
    try {
        status = work(side);
    } catch (...) {
        status = 99;
    }
    std::cout.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

bool ChildSide::say(const std::string& text) { return write_all(to_, text); }

bool ChildSide::ready() { return say(ready_word); }

bool ChildSide::wait_go() {
    char byte = 0;
    // A byte from go() lets the child on; a read of 0 means the parent's write end is closed.
    return ::read(from_, &byte, 1) == 1;
}

ChildProcess::ChildProcess(const std::function<int(ChildSide&)>& work, Errors errors) {
    int up[2], down[2];
    // On a failed pipe, pid_ stays -1, so started() is false.
    if (::pipe2(up, O_CLOEXEC) != 0) return;
    if (::pipe2(down, O_CLOEXEC) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return;
    }
    // What this process has buffered would be written twice, once by the child.
    std::cout.flush();
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(up[0]);
        ::close(down[1]);
        // run_child never returns, so the child never runs the parent's lines below.
        run_child(work, errors, up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    from_child_ = up[0];
    to_child_ = down[1];
    // Fork failed and there is no child: both parent ends are closed and reaped_ is set.
    if (pid_ < 0) {
        close_fd(from_child_);
        close_fd(to_child_);
        reaped_ = true;
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_) kill();
    close_fd(from_child_);
    close_fd(to_child_);
}

bool ChildProcess::hear(Clock::time_point deadline) {
    if (from_child_ < 0 || said_all_) return false;
    int polled = -1;
    do {  // again after a signal
        // Rounding up means a deadline under a millisecond away still polls for 1 ms rather than
        // ending at 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{from_child_, POLLIN, 0};
        polled = ::poll(&p, 1, static_cast<int>(left));
    } while (polled < 0 && errno == EINTR);
    if (polled != 1) return false;
    char chunk[4096];
    ssize_t n = -1;
    do n = ::read(from_child_, chunk, sizeof chunk);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        said_all_ = true;  // every copy of its side is closed: the child has ended
        return false;
    }
    heard_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool ChildProcess::wait_for(const std::string& text, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
        // The search starts at searched_, so two ready() calls need two wait_ready() calls to
        // match.
        if (std::size_t at = heard_.find(text, searched_); at != std::string::npos) {
            searched_ = at + text.size();
            return true;
        }
        if (!hear(deadline)) return false;
    }
}

bool ChildProcess::wait_ready(std::chrono::milliseconds within) { return wait_for(ready_word, within); }

bool ChildProcess::go() {
    char byte = 1;
    return to_child_ >= 0 && ::write(to_child_, &byte, 1) == 1;
}

bool ChildProcess::running() {
    if (reaped_) return false;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs; any result other than pid_ counts as
    // still running.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    end_.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

ChildEnd ChildProcess::end(std::chrono::milliseconds within) {
    // The child's end closes its side of the pipe: read to there.
    const auto deadline = Clock::now() + within;
    while (hear(deadline)) {
    }
    if (reaped_) return end_;
    // When the pipe never closed, the child is killed and counted hung; otherwise reap just waits
    // for its exit.
    if (!said_all_) ::kill(pid_, SIGKILL);
    return reap(!said_all_);
}

ChildEnd ChildProcess::kill() {
    if (reaped_) return end_;
    ::kill(pid_, SIGKILL);
    return reap(false);
}

ChildEnd ChildProcess::reap(bool hung) {
    int status = 0;
    rusage usage{};
    reaped_ = true;
    // Closing this first lets a child blocked in wait_go() read the end and return false.
    close_fd(to_child_);
    if (::wait4(pid_, &status, 0, &usage) != pid_) return end_;
    end_.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end_.hung = hung;
    end_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end_.most_memory_kib = usage.ru_maxrss;
    return end_;
}
