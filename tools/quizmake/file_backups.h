// All or nothing for a change that writes several files: their bytes are kept
// in memory first, and a write that fails part way puts every one back.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Saves the files, runs write, and when write fails closes every table and
// writes the old bytes back into each file that changed. Tells what happened, ending the message
// with outcome ("nothing imported"). Returns 0 when write succeeded, else 1.
int write_all_or_nothing(const std::vector<std::string>& files, const std::function<bool()>& write,
                         const std::string& outcome);
