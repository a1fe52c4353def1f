// New files built out of sight and then given their names all together: a
// private folder (mode 0700) beside the set, so nobody can slip a link among
// them, and renames into place that never follow a link and never land half.
#pragma once

#include <string>
#include <vector>

class StagingFolder {
public:
    // Makes "PATH/.quizmake-XXXXXX" beside base (PATH/BASE); ok() tells whether it could.
    explicit StagingFolder(const std::string& base);
    // Removes the folder and what is left in it, unless a failed undo left old files there.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool ok() const { return !folder_.empty(); }
    const std::string& folder() const { return folder_; }
    // Where the file that will become final is built: the folder and final's last name.
    std::string inside(const std::string& final) const;

    // Moves the files built for finals into place, all or none. Without replace
    // a name already taken (by anything, a dangling link too) stops it; with
    // replace what is there is moved aside first (a link itself, not what it
    // points to) and removed once every file is in place. A folder in the way
    // always stops it. False with the reason; nothing is changed then.
    bool place(const std::vector<std::string>& finals, bool replace, std::string& error);

private:
    std::string folder_;
    bool keep_ = false;
};
