// New files built out of sight: a private folder (mode 0700) beside the set,
// so nobody can slip a link among them before the set's journal moves them
// into place. The quizmake that builds in one holds a lock on it for its
// life, so that one a killed quizmake left (a power cut in `new --force`
// leaves a whole copy of the set) is told from one in use, and removed.
#pragma once

#include <string>
#include <vector>

class StagingFolder {
public:
    // Makes "PATH/.quizmake-XXXXXX" beside base (PATH/BASE) and locks it;
    // ok() tells whether it could.
    explicit StagingFolder(const std::string& base);
    // Removes the folder and what is left in it.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool ok() const { return !folder_.empty(); }
    int error() const { return error_; }  // the errno of a folder that could not be made
    const std::string& folder() const { return folder_; }
    // Where the file that will become final is built: the folder and final's last name.
    std::string inside(const std::string& final) const;

private:
    std::string folder_;
    int error_ = 0;
    int lock_fd_ = -1;
};

// Removes every staging folder beside base that no live quizmake holds.
// Called with the set's lock held, by every command that takes it to write
// and by check.
void remove_abandoned_staging(const std::string& base);
