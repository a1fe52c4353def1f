// One question as the tables hold it, and the rules that make it fit the
// game's windows: three question lines of 39 characters (from column 1 of the
// 40-column questions window) and answers of 36 (behind "A. " in the answers
// window).
#pragma once

#include <string>
#include <string_view>

#include "formats/page_text.h"
#include "formats/sources.h"

constexpr int line_width = 39;
constexpr int line_count = 3;
constexpr int answer_width = 36;
constexpr int label_width = 15;
constexpr int game_name_width = 11;
constexpr int title_width = 47;
// The title line starts at column 22 of the last row; the game's F1 hint,
// written at column 59 after a miss and erased, takes what lies beyond this.
constexpr int title_clear_of_hint = 37;
inline std::string title_hint_warning(std::size_t length) {
    return "the title has " + std::to_string(length) + " characters; the game's F1 hint covers all after the first " +
           std::to_string(title_clear_of_hint) + " from the first miss on";
}

struct Question {
    int category = 0;          // 1 to 6
    std::string lines[3];      // in the set's code page, trailing blanks cut
    std::string answers[4];    // in the set's code page, trimmed
    char correct = 'A';        // 'A' to 'D'
};

// Breaks the question, in the page's bytes, into the three lines: a line break
// in the text starts a new line, a line that fits stays as written, a longer
// one is wrapped at blanks. False, with the reason, when it cannot fit.
bool wrap_question(std::string_view text, int page, std::string (&lines)[3], std::string& error);
// The text to write out for three lines: one line of text when wrapping it
// gives the same lines back, else the lines joined by line breaks.
std::string join_question(const std::string (&lines)[3]);

// Converts (into conversion's page, gathering what it lacks over every field),
// wraps and checks a question; false with the reason. The category is left to the caller.
bool make_question(const QuestionText& text, PageConversion& conversion, Question& out, std::string& error);
// The faults of a stored question in the page's bytes (answers empty,
// repeated, letter not A to D), one text each.
std::string question_fault(const Question& q, int page);
// The text by which two answers in the page are the same: letters in their
// capitals as the page's language writes them. In a Turkish page the four i's
// (ı I İ i) are each their own letter, so a question may offer all four.
std::string answer_key(std::string_view answer, int page);
