// The watch on the program's state (support/program_state.h): a test that runs
// the program on a scripted machine without resetting its state fails, though
// its own checks pass; one that resets first, or in its fixture's SetUp, passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;
};

// One test of the probe program, run alone in a process of its own.
ProbeRun run_probe(const std::string& test) {
    const std::string command = PROGRAM_STATE_PROBE " --gtest_color=no --gtest_filter=" + test + " 2>&1";
    ProbeRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) run.output.append(buffer, n);
    const int status = ::pclose(out);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(ProgramStateWatch, ATestThatForgetsTheResetFailsThoughItsChecksPass) {
    const ProbeRun run = run_probe("Probe.ForgetsTheReset");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("without calling reset_program_state() first"));
    EXPECT_THAT(run.output, testing::HasSubstr("[  FAILED  ] Probe.ForgetsTheReset"));
}

TEST(ProgramStateWatch, ATestThatResetsPasses) {
    for (const char* test : {"Probe.ResetsFirst", "ProbeFixture.ResetsInSetUp"}) {
        const ProbeRun run = run_probe(test);
        EXPECT_EQ(run.status, 0) << test << "\n" << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test.")) << test;
    }
}

}  // namespace
