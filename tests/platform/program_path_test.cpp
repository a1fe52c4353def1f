#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ProgramPath, TheNameAndFolderTheProgramWasStartedUnder) {
    // Executables that exist on the made-up machine.
    const std::set<std::string> executables = {"/usr/games/quizwheel", "/home/ann/bin/SPORTS", "./SPORTS",
                                               "/opt/q/SPORTS"};
    auto is_executable = [&](const std::string& p) { return executables.count(p) > 0; };
    const std::string resolved = "/usr/games/quizwheel";
    const struct {
        const char* argv0;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/home/ann/bin/SPORTS", "/usr/bin", "/home/ann/bin/SPORTS"},  // a link started by its path
        {"games/SPORTS", "/usr/bin", "games/SPORTS"},                  // a relative path is kept as given
        {"SPORTS", "/usr/bin:/home/ann/bin:/opt/q", "/home/ann/bin/SPORTS"},  // the first match on PATH
        {"SPORTS", "/usr/bin::/opt/q", "./SPORTS"},     // an empty entry is the current folder
        {"SPORTS", "/usr/bin:", "./SPORTS"},            // also at the end
        {"quizwheel", "/usr/local/bin:/usr/games", "/usr/games/quizwheel"},
        // Not found on PATH (started with a made-up argv[0]): the executable's
        // folder, but still the name it was started under.
        {"SPORTS", "/usr/bin", "/usr/games/SPORTS"},
        {"SPORTS", "", "./SPORTS"},                     // an empty PATH is the current folder too
        {"OTHER", "", "/usr/games/OTHER"},
        {"", "/usr/bin", "/usr/games/quizwheel"},  // no argv[0]: the executable itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(program_path_from(c.argv0, c.path, is_executable, resolved), c.expected)
            << c.argv0 << " with PATH=" << c.path;
}

TEST(ProgramPath, WithoutTheResolvedExecutable) {
    auto nothing = [](const std::string&) { return false; };
    EXPECT_EQ(program_path_from("SPORTS", "/usr/bin", nothing, ""), "SPORTS");  // name only, no folder
    EXPECT_EQ(program_path_from("", "/usr/bin", nothing, ""), "");
}

}  // namespace
