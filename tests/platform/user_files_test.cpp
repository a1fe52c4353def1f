/*
 * Tests copy_folder, which copies the files of an installed folder into a per-user folder, and
 * user_data_home, which chooses the base for that folder from XDG_DATA_HOME or HOME. The fixture
 * builds an installed folder with a read-only file holding a NUL byte, a 100000-byte file and a
 * subfolder. The tests check that the copy's bytes are exact, that only top-level files are copied
 * and made writable, and that new parent folders are private. They also check that a failed copy
 * leaves nothing in the parent and that an existing copy is left alone. The environment test saves
 * both variables and restores them after its cases.
 */
#include "platform/user_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads the file in binary so that NUL bytes and line endings come back unchanged for a byte-exact
// comparison.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The folder's entries, sorted, so that a stray staging folder shows.
std::string listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::string out;
    // Each name is followed by a space, so an empty folder gives "" and two entries give "a b ".
    for (const auto& n : names) out += n + " ";
    return out;
}

struct UserFilesTest : ::testing::Test {
    TempDir dir;
    fs::path installed = dir.path() / "installed";
    void SetUp() override {
        fs::create_directories(installed / "sub");
        // The explicit length 9 keeps the embedded NUL, so a copy that stops at a NUL byte would
        // fail the comparison.
        write(installed / "DEMO.CFG", std::string("cfg\0bytes", 9));
        write(installed / "DEMO1.DBF", std::string(100000, 'q'));  // more than one buffer
        write(installed / "sub" / "IGNORED", "x");
        // Only read bits are left, so the copy's owner-write check proves the copy gained a
        // permission its source lacks.
        fs::permissions(installed / "DEMO.CFG", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
};

TEST_F(UserFilesTest, CopiesEveryFileIntoNewFoldersTheGameCanWrite) {
    fs::path copy = dir.path() / "home" / ".local" / "share" / "quizwheel" / "demo";
    ASSERT_TRUE(copy_folder(installed.string(), copy.string()));
    EXPECT_EQ(listing(copy), "DEMO.CFG DEMO1.DBF ");  // files only, no staging left beside it
    // Every missing folder from home down is created, and quizwheel ends up holding only demo.
    EXPECT_EQ(listing(copy.parent_path()), "demo ");
    EXPECT_EQ(read(copy / "DEMO.CFG"), std::string("cfg\0bytes", 9));
    EXPECT_EQ(read(copy / "DEMO1.DBF"), std::string(100000, 'q'));
    // The installed file was read-only; the player's copy is the player's to write.
    EXPECT_NE(fs::status(copy / "DEMO.CFG").permissions() & fs::perms::owner_write, fs::perms::none);
    // Folders the copy needed are private to the user.
    EXPECT_EQ(fs::status(copy.parent_path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(UserFilesTest, AFailedCopyLeavesNothingBehind) {
    fs::path copy = dir.path() / "demo";
    // A missing source fails before anything is created.
    EXPECT_FALSE(copy_folder((dir.path() / "missing").string(), copy.string()));
    // A file that opens but cannot be read (as root too): the copy fails half-way.
    fs::create_symlink("/proc/self/mem", installed / "DEMO2.DBF");
    EXPECT_FALSE(copy_folder(installed.string(), copy.string()));
    EXPECT_FALSE(fs::exists(copy));
    // The parent lists only installed, so neither the half-written target nor any staging folder
    // survives the failure.
    EXPECT_EQ(listing(dir.path()), "installed ");
}

TEST_F(UserFilesTest, AnExistingCopyIsLeftAsItIs) {
    fs::path copy = dir.path() / "demo";
    fs::create_directory(copy);
    write(copy / "DEMO.CFG", "played");
    // An existing target counts as success, and nothing in it is overwritten.
    EXPECT_TRUE(copy_folder(installed.string(), copy.string()));
    EXPECT_EQ(read(copy / "DEMO.CFG"), "played");
    EXPECT_EQ(listing(dir.path()), "demo installed ");
}

TEST(UserDataHome, XdgDataHomeWhenAbsoluteElseUnderHome) {
    const struct {
        const char* xdg;  // nullptr: not set
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data/ann", "/home/ann", "/data/ann"},
        {nullptr, "/home/ann", "/home/ann/.local/share"},
        {"", "/home/ann", "/home/ann/.local/share"},
        {"relative/dir", "/home/ann", "/home/ann/.local/share"},  // not absolute: ignored
        {nullptr, nullptr, ""},
    };
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    const char* saved_home = std::getenv("HOME");
    // setenv may invalidate pointers returned by getenv, so the values are copied into strings
    // first. After that, the saved pointers serve only as null tests.
    std::string keep_xdg = saved_xdg ? saved_xdg : "", keep_home = saved_home ? saved_home : "";
    auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    for (const auto& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        // The streamed text names the XDG value because several cases share the same HOME. The
        // last case has both variables unset and expects an empty string.
        EXPECT_EQ(user_data_home(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    set("XDG_DATA_HOME", saved_xdg ? keep_xdg.c_str() : nullptr);
    set("HOME", saved_home ? keep_home.c_str() : nullptr);
}

}  // namespace
