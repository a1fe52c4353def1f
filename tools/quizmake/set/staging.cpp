#include "set/staging.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

StagingFolder::StagingFolder(const std::string& base) {
    std::string pattern = base.substr(0, base.rfind('/') + 1) + ".quizmake-XXXXXX";
    if (::mkdtemp(pattern.data())) folder_ = pattern;
    else error_ = errno;
}

StagingFolder::~StagingFolder() {
    std::error_code ignored;
    if (ok()) std::filesystem::remove_all(folder_, ignored);
}

std::string StagingFolder::inside(const std::string& final) const { return folder_ + "/" + final.substr(final.rfind('/') + 1); }
