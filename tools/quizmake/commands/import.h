// quizmake import: questions from the author's files (CSV, workbooks, GIFT,
// Moodle XML, trivia downloads, flashcards) added to the end of their categories' tables.
#pragma once

#include <string>
#include <vector>

#include "set/set_name.h"

// A question already in the set, or twice in the files, is a problem unless
// allow_duplicates.
struct ImportOptions {
    int forced_category = 0;  // 1 to 6, or 0 to take each question's own category
    bool allow_duplicates = false;
    bool transliterate = false;  // letters the set's page lacks stored as their nearest plain letters
    std::string encoding;     // the files' encoding when they are not UTF-8, as iconv names it
    std::string sheet;        // the sheet of a workbook to read, its first when empty
    bool flashcards = false;  // the files are flashcards: term TAB definition a line
};

// Reads the files, checks every question, and only when all are good appends
// them to the tables. A failure while writing puts every table back as it was.
// Returns the exit status.
int import_questions(const FileSet& set, const std::vector<std::string>& files, const ImportOptions& options);
