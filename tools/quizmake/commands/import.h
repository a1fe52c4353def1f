// quizmake import: questions from the author's CSV files and trivia downloads
// added to the end of their categories' tables.
#pragma once

#include <string>
#include <vector>

#include "set/game_set.h"

// Reads the files, checks every question, and only when all are good appends
// them to the tables. A failure while writing puts every table back as it was.
// forced_category 0 takes each question's own category. A question already in
// the set, or twice in the files, is a problem unless allow_duplicates.
// Returns the exit status.
int import_questions(const GameSet& set, const std::vector<std::string>& files, int forced_category,
                     bool allow_duplicates = false);
