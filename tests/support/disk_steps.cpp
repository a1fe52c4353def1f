/*
 * Counts the table kit's disk steps through its write hook and stops one of them, either by
 * killing the process or by making the step fail with a chosen errno. The module-level state is
 * shared by every call in the process: count_disk_steps resets it and installs the hook,
 * count_step records each step and decides whether to stop it, and run_killed_at_step does the
 * same inside a forked child.
 */
#include "disk_steps.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/store/store.h"

namespace {
StepStop stop;
std::string stop_named;
bool stopped = false;  // at the step named
std::vector<std::string> names;

// With no name, the stop is the step whose 1-based count equals stop.at, so at 0 nothing stops;
// with a name, only the first step whose name begins with it stops, because stopped is then set.
bool stops_here() {
    if (stop_named.empty()) return static_cast<int>(names.size()) == stop.at;
    return !stopped && names.back().rfind(stop_named, 0) == 0;
}

// Each step is recorded before the stop is decided, so the stopped step is in names too; e.g.
// "write /tmp/x/QUIZ.HOF" is recorded as "write QUIZ.HOF".
bool count_step(const char* step, const std::string& path) {
    names.push_back(std::string(step) + " " + std::filesystem::path(path).filename().string());
    if (!stops_here()) return true;
    stopped = true;
    if (stop.kill) ::kill(::getpid(), SIGKILL);
    if (stop.error != 0) errno = stop.error;
    return false;
}

// The child installs its own counting with kill set and no errno, so the parent's hook and step
// list stay as they were.
ChildEnd run_killed(int at, const std::string& named, const std::function<int()>& work, bool quiet) {
    ChildProcess child(
        [&](ChildSide&) {
            count_disk_steps({at, true, 0}, named);
            return work();
        },
        quiet ? ChildProcess::Errors::quiet : ChildProcess::Errors::kept);
    return child.end();
}
}  // namespace

void count_disk_steps(StepStop s, const std::string& named) {
    stop = s;
    stop_named = named;
    stopped = false;
    names.clear();
    set_table_write_hook(count_step);
}

void stop_counting_disk_steps() { set_table_write_hook(nullptr); }

const std::vector<std::string>& counted_disk_steps() { return names; }

ChildEnd run_killed_at_step(int n, const std::function<int()>& work, bool quiet) {
    return run_killed(n, "", work, quiet);
}

ChildEnd run_killed_at_step(const std::string& named, const std::function<int()>& work, bool quiet) {
    return run_killed(0, named, work, quiet);
}
