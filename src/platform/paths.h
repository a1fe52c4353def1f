// A path's two parts, split at its last '/': the folder with its slash
// ("dir/" of "dir/NAME", "" for a bare name) and the name after it, so that
// folder + name gives the path back.
#pragma once

#include <string>

inline std::string path_folder(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

inline std::string path_name(const std::string& path) { return path.substr(path_folder(path).size()); }
