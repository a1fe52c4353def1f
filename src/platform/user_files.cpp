#include "platform/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies one file's bytes to a new file made with the user's usual permissions
// (a read-only installed file gives a copy the game can write), flushed to disk.
bool copy_one_file(const fs::path& from, const fs::path& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return false;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.fd < 0) return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!write_all(out.fd, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
    return ::fsync(out.fd) == 0;
}

bool sync_folder(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.fd >= 0 && ::fsync(fd.fd) == 0;
}

// Makes every missing folder up to `folder`, each readable by the user alone.
bool make_folders(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (folder.has_parent_path() && folder.parent_path() != folder && !make_folders(folder.parent_path()))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool copy_files(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (!copy_one_file(entry.path(), to / entry.path().filename())) return false;
    }
    return !ec && sync_folder(to);
}
}  // namespace

std::string user_data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.local/share";
    return {};
}

bool copy_folder(const std::string& from, const std::string& to) {
    fs::path target = fs::path(to).lexically_normal();
    if (target.filename().empty()) target = target.parent_path();
    if (!make_folders(target.parent_path())) return false;
    std::string pattern = target.string() + ".new-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    fs::path staging = pattern;
    if (copy_files(from, staging) && ::rename(staging.c_str(), target.c_str()) == 0) {
        sync_folder(target.parent_path());
        return true;
    }
    std::error_code ec;
    fs::remove_all(staging, ec);
    // Another start of the program may have made it in the meantime.
    return fs::is_directory(target, ec) && !fs::is_empty(target, ec);
}
