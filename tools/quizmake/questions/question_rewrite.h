// Replacing the questions of whole categories, as edit and delete do: each
// table written anew in the order given, the settings, the other categories
// and the hall of fame left alone, and each category's question pointer kept
// on the question it named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "set/set_name.h"
#include "questions/question.h"

// One record of a category's new table.
struct NewRecord {
    std::int32_t from = 0;  // the record of the old table it continues; 0 for a new question
    Question question;
};

struct CategoryRewrite {
    int category = 0;  // 1 to 6
    std::vector<NewRecord> records;
    std::int32_t next = 0;  // the record (from 1) to ask next; 0 keeps the pointer on its question
};

// The six question pointers (QUEST1PTR to QUEST6PTR) as the game uses them;
// false after a printed failure.
bool read_pointers(const FileSet& set, std::int32_t (&pointers)[6]);

// Where the pointer goes in the new table: to the question it named when that
// question is still there, else to the first one after it that is (going round
// as the game does), else to record 1.
std::int32_t follow_pointer(std::int32_t pointer, std::int32_t old_count, const std::vector<NewRecord>& records);

// Writes the categories' tables and their pointers, all or nothing. A record
// that continues an old one keeps that record's bytes (other fields included)
// and gets only the question's fields when the question changed. Tells what
// was done; returns 0, or 1 when nothing was changed.
int rewrite_categories(const FileSet& set, const std::vector<CategoryRewrite>& rewrites);
