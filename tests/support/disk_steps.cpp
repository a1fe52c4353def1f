#include "disk_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/store/store.h"

namespace {
StepStop stop;
std::vector<std::string> names;

bool count_step(const char* step, const std::string& path) {
    names.push_back(std::string(step) + " " + std::filesystem::path(path).filename().string());
    if (static_cast<int>(names.size()) != stop.at) return true;
    if (stop.kill) ::kill(::getpid(), SIGKILL);
    if (stop.error != 0) errno = stop.error;
    return false;
}
}  // namespace

void count_disk_steps(StepStop s) {
    stop = s;
    names.clear();
    set_table_write_hook(count_step);
}

void stop_counting_disk_steps() { set_table_write_hook(nullptr); }

const std::vector<std::string>& counted_disk_steps() { return names; }

ChildEnd run_killed_at_step(int n, const std::function<int()>& work, bool quiet) {
    // What the parent has buffered would be written twice, once by the child.
    std::cout.flush();
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        if (quiet) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
        }
        count_disk_steps({n, true, 0});
        ::_exit(work());
    }
    ChildEnd end;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}
