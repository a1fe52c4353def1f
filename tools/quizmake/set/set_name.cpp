#include "set/set_name.h"

#include "platform/tables/file_names.h"

std::vector<std::string> GameSet::all_files() const {
    std::vector<std::string> files{cfg};
    for (const std::string& q : questions) files.push_back(q);
    files.insert(files.end(), {hof, hpx, hnx});
    return files;
}

bool game_set_from(const std::string& argument, GameSet& set, std::string& error) {
    std::size_t slash = argument.rfind('/');
    std::string directory = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
    std::string name = upper_file_name(argument.substr(directory.size()));
    name = name.substr(0, name.find('.'));
    if (name.empty()) {
        error = "\"" + argument + "\" has no base name: give PATH/BASE, such as games/SPORTS";
        return false;
    }
    set.base = directory + name;
    set.cfg = set.base + ".CFG";
    set.hof = set.base + ".HOF";
    set.hpx = set.base + ".HPX";
    set.hnx = set.base + ".HNX";
    for (int c = 0; c < 6; ++c) set.questions[c] = set.base + std::to_string(c + 1) + ".DBF";
    return true;
}
