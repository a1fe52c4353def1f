/*
 * Takes a copy of every file's bytes before write runs, and only then calls it. If write fails, it
 * closes the tables and compares each file with its copy, rewriting only those whose bytes differ.
 * One message says whether every file came back or a copy has to be restored by hand.
 */
#include "file_backups.h"

#include "game_set.h"

int write_all_or_nothing(const std::vector<std::string>& files, const std::function<bool()>& write,
                         const std::string& outcome) {
    std::vector<std::pair<std::string, std::string>> backups;
    // Every file is read before write runs, so one file that cannot be read stops the change
    // before anything is written.
    for (const std::string& path : files) {
        std::string content;
        if (!read_file(path, content)) {
            tell(path + ": cannot be read; " + outcome);
            return 1;
        }
        backups.emplace_back(path, std::move(content));
    }
    if (write()) return 0;
    close_all_tables();
    bool restored = true;
    for (const auto& [path, content] : backups) {
        std::string now;
        bool intact = read_file(path, now) && now == content;
        // restored stands last so that after one rewrite fails, the files after it are still
        // tried, and restored stays false.
        restored = (intact || write_file(path, content)) && restored;
    }
    tell(restored ? "writing failed; every table is as it was before, " + outcome
                  : "writing failed and a table could not be put back: restore the set from your copy");
    return 1;
}
