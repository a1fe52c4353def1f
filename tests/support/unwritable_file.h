// Makes a file impossible to open for writing while the object lives: its
// write permissions taken away, or, for a test run as root (who writes
// regardless of permissions), the file system's immutable flag set.
#pragma once

#include <string>

class UnwritableFile {
public:
    explicit UnwritableFile(std::string path);
    ~UnwritableFile();  // as it was
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;
    // False when neither way works here (a test then skips).
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
    bool immutable_ = false;
    unsigned mode_ = 0;
};
