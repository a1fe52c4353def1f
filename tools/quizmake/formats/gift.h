// Moodle's GIFT text: questions separated by blank lines, each
// "::title:: text {=right ~wrong ~wrong ~wrong}", "$CATEGORY:" lines naming
// the category of those after them, "//" lines of comment.
#pragma once

#include <string>
#include <vector>

#include "formats/sources.h"

// Whether the text reads as GIFT rather than CSV: its first line that is
// neither blank nor a comment opens a title or a category, or the file holds an
// answer block "{...}" with a right or wrong answer in it.
bool looks_like_gift(const std::string& content);

// Each multiple-choice question with one right answer and three wrong ones
// becomes a question (its right answer's letter ours to choose); every other
// kind is skipped with a note naming its line and kind.
void read_gift_questions(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                         std::vector<Problem>& problems, std::vector<Problem>& notes);
