#include "set/set_name.h"

#include "platform/tables/file_names.h"

// Like game_set_from, but upper-cases through upper_file_name and names the files through
// file_set_of; "games/sports.x" gives base games/SPORTS.
bool set_from_argument(const std::string& argument, FileSet& set, std::string& error) {
    std::size_t slash = argument.rfind('/');
    std::string directory = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
    std::string name = upper_file_name(argument.substr(directory.size()));
    name = name.substr(0, name.find('.'));
    if (name.empty()) {
        error = "\"" + argument + "\" has no base name: give PATH/BASE, such as games/SPORTS";
        return false;
    }
    set = file_set_of(directory + name);
    return true;
}
