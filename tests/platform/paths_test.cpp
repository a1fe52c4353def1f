/*
 * Checks that path_folder keeps everything up to and including the last slash and path_name keeps
 * what follows, so a bare name has an empty folder and a trailing slash leaves an empty name.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(PathsTest, SplitsAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"SPORTS.DBF", "", "SPORTS.DBF"},
        {"sets/SPORTS.DBF", "sets/", "SPORTS.DBF"},
        {"/home/a/sets/SPORTS.DBF", "/home/a/sets/", "SPORTS.DBF"},
        {"/SPORTS.DBF", "/", "SPORTS.DBF"},
        {"sets/", "sets/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_folder(c.path), c.folder) << c.path;
        EXPECT_EQ(path_name(c.path), c.name) << c.path;
    }
}

}  // namespace
