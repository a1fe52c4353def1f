#include "set/staging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {
const std::string prefix = ".quizmake-";

std::string folder_of(const std::string& base) { return base.substr(0, base.rfind('/') + 1); }

// An open folder, never reached through a link; -1 when it cannot be.
int open_folder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }
}  // namespace

StagingFolder::StagingFolder(const std::string& base) {
    std::string pattern = folder_of(base) + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error_ = errno;
        return;
    }
    // Between mkdtemp and the lock another quizmake may take it for left
    // over and remove it: building in it then fails, said as any failure.
    lock_fd_ = open_folder(pattern);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        if (lock_fd_ >= 0) ::close(lock_fd_);
        lock_fd_ = -1;
        ::rmdir(pattern.c_str());
        return;
    }
    folder_ = pattern;
}

StagingFolder::~StagingFolder() {
    std::error_code ignored;
    if (ok()) std::filesystem::remove_all(folder_, ignored);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string StagingFolder::inside(const std::string& final) const { return folder_ + "/" + final.substr(final.rfind('/') + 1); }

void remove_abandoned_staging(const std::string& base) {
    namespace fs = std::filesystem;
    const std::string folder = folder_of(base);
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? "." : folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = folder + name;
        const int fd = open_folder(path);
        if (fd < 0) continue;  // not a folder: not ours to judge
        std::error_code ignored;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(path, ignored);  // held by no live quizmake
        ::close(fd);
    }
}
