// A file's status without its times: what the store compares and checks
// (device, inode, kind, links, size) exactly as stat gives it, by name, through
// a link or not, and by descriptor, so that a status of either kind may be set
// beside the other.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"
#include "platform/tables/file_status.h"

namespace {

void expect_same(const struct stat& untimed, const struct stat& full) {
    EXPECT_EQ(untimed.st_dev, full.st_dev);
    EXPECT_EQ(untimed.st_ino, full.st_ino);
    EXPECT_EQ(untimed.st_mode, full.st_mode);
    EXPECT_EQ(untimed.st_nlink, full.st_nlink);
    EXPECT_EQ(untimed.st_size, full.st_size);
}

TEST(FileStatus, GivesWhatStatGivesButTheTimes) {
    TempDir dir;
    const std::string file = dir.file("S.HOF"), second_name = dir.file("S.HNX"), link = dir.file("S.WAL");
    std::ofstream(file) << std::string(1234, 'x');
    ASSERT_EQ(::link(file.c_str(), second_name.c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    struct stat untimed {}, full {};
    for (const std::string& path : {file, link, dir.path().string()}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(file_status::stat_untimed(path.c_str(), &untimed), 0);
        ASSERT_EQ(::stat(path.c_str(), &full), 0);
        expect_same(untimed, full);
        ASSERT_EQ(file_status::lstat_untimed(path.c_str(), &untimed), 0);
        ASSERT_EQ(::lstat(path.c_str(), &full), 0);
        expect_same(untimed, full);
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(file_status::fstat_untimed(fd, &untimed), 0);
    ASSERT_EQ(::fstat(fd, &full), 0);
    ::close(fd);
    expect_same(untimed, full);
    EXPECT_EQ(untimed.st_nlink, 2u);
    EXPECT_EQ(untimed.st_size, 1234);
    EXPECT_NE(file_status::lstat_untimed(dir.file("NONE").c_str(), &untimed), 0);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
