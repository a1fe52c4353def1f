// Flashcards as Quizlet and Anki export them: one card a line, its term, a
// tab, and its definition.
#pragma once

#include <string>
#include <vector>

#include "formats/sources.h"

// Each card's term becomes a question whose right answer is its definition;
// its three wrong answers are other cards' definitions, drawn by a choice
// seeded from the file's text, so the same file gives the same questions.
// Anki's "#name:value" header lines are read ("#html:true" makes the texts'
// HTML plain); a file of fewer than four cards is refused.
void read_flashcards(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                     std::vector<Problem>& problems);
