// A second program for a test: this process forked, with a pipe each way.
// The child says "ready" once it holds what it must hold (a lock, the set, a
// wait under way) and may wait to be let go on; the parent waits for what the
// child says, with a generous deadline, in place of sleeping and hoping the
// child is there by then: a late child then makes the test slower, never
// wrong. The child is reaped at the end, killed first if it is still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

// How long a parent waits for its child before the test fails: only a child
// that hangs or has died takes this long.
inline constexpr std::chrono::seconds child_patience{60};

// How a child ended.
struct ChildEnd {
    bool killed = false;    // by SIGKILL (by itself, at a disk step, or by the parent once its patience ran out)
    bool hung = false;      // still running when the parent's patience ran out
    int status = -1;        // its exit status; -1 when it did not exit
    long most_memory_kib = 0;
};

// The child's side, given to the work it runs.
class ChildSide {
public:
    explicit ChildSide(int to_parent, int from_parent) : to_(to_parent), from_(from_parent) {}
    // Tells the parent (ChildProcess::wait_ready); false when the parent has gone.
    bool ready();
    bool say(const std::string& text);
    // Waits until the parent lets it go on (ChildProcess::go); false when the parent has gone.
    bool wait_go();

private:
    int to_, from_;
};

class ChildProcess {
public:
    enum class Errors { kept, quiet, to_parent };  // the child's standard error: as it is, to /dev/null, or heard by the parent

    // Forks; the child runs work and exits with its result (_exit, once what it
    // printed is flushed: nothing the parent set up is torn down twice).
    explicit ChildProcess(const std::function<int(ChildSide&)>& work, Errors errors = Errors::kept);
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits until the child has said text (through say, or its standard error
    // with Errors::to_parent), after what earlier waits found. False when it
    // ends or the time passes first.
    bool wait_for(const std::string& text, std::chrono::milliseconds within = child_patience);
    // Waits for the child's next ready().
    bool wait_ready(std::chrono::milliseconds within = child_patience);
    // All the child has said that the parent has read so far.
    const std::string& heard() const { return heard_; }
    // Lets the child go on past its wait_go().
    bool go();
    // Whether the child is still running (not yet ended and reaped).
    bool running();
    // Reads what the child says until it ends and reaps it; a child still
    // running after `within` is killed and counted hung. The same end again
    // when asked twice.
    ChildEnd end(std::chrono::milliseconds within = child_patience);
    // Kills the child at once and reaps it.
    ChildEnd kill();

private:
    // Reads one chunk of what the child says, waiting until the deadline: false at its end or the deadline.
    bool hear(std::chrono::steady_clock::time_point deadline);
    ChildEnd reap(bool hung);

    pid_t pid_ = -1;
    int from_child_ = -1, to_child_ = -1;
    std::string heard_;
    std::size_t searched_ = 0;  // heard_ before this has been matched by a wait
    bool said_all_ = false;  // its side of the pipe is closed
    bool reaped_ = false;
    ChildEnd end_;
};
