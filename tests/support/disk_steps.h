// The table kit's steps on the disk, counted through its write hook, and one
// of them stopped: the process killed there, as a kill or a power cut stops
// it, or the step failing as a full disk or a broken one would. The kill tests
// run their work once to count the steps, then stop it at each in turn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"

// Which step to stop (counted from 1; 0: none) and how.
struct StepStop {
    int at = 0;
    bool kill = false;  // kill the process (SIGKILL) before the step; else the step fails
    int error = 0;      // the errno a failing step leaves; 0 leaves errno as it is
};

// Installs the write hook, counting from 0 again: every step is named "STEP
// FILE" (the file without its folder) until stop_counting_disk_steps. With
// `named`, the step stopped is the first whose name begins with it ("write
// QUIZ.HOF", "sync folder"), not the one counted stop.at.
void count_disk_steps(StepStop stop = {}, const std::string& named = "");
void stop_counting_disk_steps();
// The steps counted since count_disk_steps, the stopped one included.
const std::vector<std::string>& counted_disk_steps();

// Runs work in a forked child that is killed at its disk step n, or at the
// first step whose name begins with `named`; a child that gets to the end
// exits with work's result. quiet sends the child's standard error to /dev/null.
ChildEnd run_killed_at_step(int n, const std::function<int()>& work, bool quiet = false);
ChildEnd run_killed_at_step(const std::string& named, const std::function<int()>& work, bool quiet = false);
