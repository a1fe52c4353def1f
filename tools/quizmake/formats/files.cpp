/*
 * Reads and writes whole files. read_file and write_file use streams, and read_input uses stdio
 * with a size limit. write_new_file uses POSIX calls to build the file under a temporary name in
 * the target's folder and only then give it its real name. write_all, process_umask and folder_of
 * serve write_new_file alone.
 */
#include "formats/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

bool read_file(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    // The result rests on in.bad() alone, so an empty file gives true with empty content.
    return !in.bad();
}

bool read_input(const std::string& path, std::string& content, std::string& reason) {
    content.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    char chunk[65536];
    std::size_t got = 0;
    // Reading stops once content has passed max_input_bytes, so at most one chunk beyond the limit
    // is read, even from an endless file.
    while (f && content.size() <= max_input_bytes && (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        content.append(chunk, got);
    }
    if (!f || std::ferror(f.get())) {
        reason = "cannot be read";
        return false;
    }
    if (content.size() > max_input_bytes) {
        content.clear();
        // Shifting right by 20 turns bytes into MiB: 64 << 20 bytes gives 64.
        reason = "is larger than " + std::to_string(max_input_bytes >> 20) + " MiB, the most quizmake reads from one file";
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return !out.fail();
}

namespace {
bool write_all(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A write interrupted by a signal is tried again. A write of zero bytes counts as failure,
        // so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    // The bytes reach the disk before the file is given its name.
    return ::fsync(fd) == 0;
}

// A new file gets the permissions any other the user makes would have, not mkstemp's 0600.
mode_t process_umask() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "a/b.csv" gives "a", "b.csv" gives ".", and "/b.csv" gives "/".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

bool write_new_file(const std::string& path, const std::string& content, std::string& reason) {
    // The temporary file goes in the target's own folder, since link() gives a second name only
    // within one file system.
    std::string temporary = folder_of(path) + "/.quizmake-new-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        reason = "cannot be written (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    bool written = write_all(fd, content) && ::fchmod(fd, 0666 & ~process_umask()) == 0;
    // close runs even when writing failed, and a failing close also counts as not written.
    written = ::close(fd) == 0 && written;
    // A second name given by link() never replaces a file that has the name already.
    int linked = written ? ::link(temporary.c_str(), path.c_str()) : -1;
    // errno is saved before unlink can change it.
    int error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) {
        // Syncing the folder makes the new name itself reach the disk. If the folder cannot be
        // opened, the write still counts as done.
        int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return true;
    }
    reason = written && error == EEXIST ? "exists; quizmake writes a template only as a new file" : "cannot be written (" + std::string(std::strerror(error)) + ")";
    return false;
}
