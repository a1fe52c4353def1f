#include "unwritable_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sets or clears the immutable flag; false when the file system or the user cannot.
bool set_immutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// As the kit asks it, for a file or a folder (root may write either whatever its mode).
bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }
}  // namespace

UnwritableFile::UnwritableFile(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & ~0222u);
    if (writable(path_)) immutable_ = set_immutable(path_, true);
    ok_ = !writable(path_);
}

UnwritableFile::~UnwritableFile() {
    if (immutable_) set_immutable(path_, false);
    ::chmod(path_.c_str(), mode_);
}
