/*
 * Builds a set's new files in a hidden folder beside it and then gives them their final names. The
 * constructor makes the folder, inside() names where each file must be built, and place() renames
 * every built file onto its final name, moving any old file into the folder first when replacing.
 * When a step fails, place() renames back what it already moved, newest first. The destructor
 * deletes the folder with whatever old files it holds, unless keep_ says an old file could not be
 * put back.
 */
#include "staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
// With no slash, rfind gives npos and npos + 1 wraps to 0, so "SET" stays "SET" while "a/b/SET"
// gives "SET".
std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// rename that fails with EEXIST when to is taken. File systems without
// RENAME_NOREPLACE (NFS) get the same from a hard link.
bool rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS mean the flag is not supported here; any other error, EEXIST included, is
    // the answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A hard link also fails with EEXIST when to exists, so it keeps the same no-replace rule.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::string failure(const std::string& path, const char* what) { return path + ": " + what + " (" + std::strerror(errno) + ")"; }
}  // namespace

StagingFolder::StagingFolder(const std::string& base) {
    // "games/SET" gives "games/.quizmake-XXXXXX"; a base with no slash puts the folder in the
    // current directory.
    std::string pattern = base.substr(0, base.rfind('/') + 1) + ".quizmake-XXXXXX";
    // mkdtemp fills in the X's in place; on failure folder_ stays empty and ok() is false.
    if (::mkdtemp(pattern.data())) folder_ = pattern;
}

StagingFolder::~StagingFolder() {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor.
    if (ok() && !keep_) std::filesystem::remove_all(folder_, ignored);
}

std::string StagingFolder::inside(const std::string& final) const { return folder_ + "/" + last_name(final); }

bool StagingFolder::place(const std::vector<std::string>& finals, bool replace, std::string& error) {
    struct Step {
        std::string built, final, aside;  // aside: where the old file went, or empty
    };
    std::vector<Step> done;
    bool placed = true;
    for (const std::string& final : finals) {
        Step step{inside(final), final, ""};
        struct stat st {};
        // lstat looks at a link itself, so even a dangling link counts as taken.
        bool taken = ::lstat(final.c_str(), &st) == 0;
        if (taken && S_ISDIR(st.st_mode)) {
            error = final + ": a folder has this name; nothing was changed";
            placed = false;
            break;
        }
        if (replace && taken) {
            step.aside = folder_ + "/old-" + last_name(final);
            if (::rename(final.c_str(), step.aside.c_str()) != 0) {
                error = failure(final, "cannot be replaced; nothing was changed");
                placed = false;
                break;
            }
        }
        if (!rename_new(step.built, final)) {
            error = errno == EEXIST ? final + ": already exists; use --force to replace the whole set"
                                    : failure(final, "cannot be made; nothing was changed");
            // If the old file cannot go back to its name, the folder is kept so that file is not
            // deleted with it.
            if (!step.aside.empty() && ::rename(step.aside.c_str(), final.c_str()) != 0) keep_ = true;
            placed = false;
            break;
        }
        done.push_back(step);
    }
    if (placed) return true;
    // Back out in reverse: each new file into the folder, each old one to its name.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        // A step is undone only when both renames succeed; the old file goes back only after the
        // new one has left its name.
        bool back = ::rename(it->final.c_str(), it->built.c_str()) == 0 &&
                    (it->aside.empty() || ::rename(it->aside.c_str(), it->final.c_str()) == 0);
        if (!back) keep_ = true;
    }
    if (keep_) error += "; some files could not be put back: the old ones are in " + folder_;
    return false;
}
