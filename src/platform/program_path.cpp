/*
 * Works out the path the program was started under from argv[0], the PATH variable and the link
 * the system keeps to the executable. program_path_from does the choosing on plain strings, with
 * the executable test passed in. own_program_path feeds it this process's values and then makes
 * the result absolute.
 */
#include "platform/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace {
// The PATH entry that holds an executable `name`, joined to it; empty when none does.
std::string search_path(const std::string& name, const std::string& path_variable,
                        const std::function<bool(const std::string&)>& is_executable) {
    std::size_t start = 0;
    // `<=` lets a trailing colon, or an empty PATH, yield one last empty entry. That entry is read
    // as ".": with PATH "/usr/bin::/opt" and name "quiz", the tries are "/usr/bin/quiz", "./quiz"
    // and "/opt/quiz".
    while (start <= path_variable.size()) {
        std::size_t end = path_variable.find(':', start);
        if (end == std::string::npos) end = path_variable.size();
        std::string folder = path_variable.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (is_executable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    // Only a regular file that this process may execute counts. A folder or an unreadable file of
    // that name is passed over.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string program_path_from(const std::string& argv0, const std::string& path_variable,
                              const std::function<bool(const std::string&)>& is_executable,
                              const std::string& resolved) {
    // An empty argv[0], or one ending in '/', gives no name to place in a folder, so the resolved
    // executable is all there is.
    if (argv0.empty() || argv0.back() == '/') return resolved;
    if (argv0.find('/') != std::string::npos) return argv0;
    std::string found = search_path(argv0, path_variable, is_executable);
    if (!found.empty()) return found;
    // A resolved path with no slash has no folder to borrow. argv[0] stands alone only when
    // nothing was resolved.
    if (resolved.find('/') == std::string::npos) return resolved.empty() ? argv0 : resolved;
    // For example, resolved "/opt/game/quiz-bin" with argv[0] "quiz" gives "/opt/game/quiz". That
    // keeps the name it was run under.
    return path_folder(resolved) + argv0;
}

std::string resolved_program_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // On any error, such as no /proc, the result is empty, and program_path_from then falls back
    // to argv[0].
    return ec ? std::string() : exe.string();
}

std::string own_program_path(const char* argv0) {
    // execvp's own search list when PATH is not set at all.
    const char* path = std::getenv("PATH");
    std::string started = program_path_from(argv0 ? argv0 : "", path ? path : "/bin:/usr/bin",
                                            is_executable_file, resolved_program_path());
    // An empty path is not made absolute, since that would turn nothing into the current folder.
    if (started.empty()) return started;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(started, ec);
    return ec ? started : absolute.string();
}
