// Turns the questions read from the author's files into table records: each
// question checked and converted, its category found, and the right answer of
// a trivia download put at a letter of our choosing.
#pragma once

#include <string>
#include <vector>

#include "formats/sources.h"
#include "questions/question.h"

// The letter for the right answer of the question that becomes record
// position + 1 of a category's table. Within each run of four records the four
// letters are used once each, in an order that changes from run to run, so the
// letters stay balanced without a pattern a player could learn.
char placed_letter(int category, int position);

// The six category labels as stored, and the code page the set is written in.
struct SetLabels {
    std::string text[6];
    int page = cp437_page;
};

// Category 1 to 6 from a number or a label (case, of every letter of the
// set's page, and surrounding blanks ignored); a trivia category such as
// "Science: Computers" also matches the label of either part. 0 when none
// matches. Transliterating, a name is matched as its plain letters, as it was stored.
int find_category(const std::string& written, const SetLabels& labels, bool transliterate = false);
// "5: Words", as export writes a category with its label: 5, with the label
// set; 0 for any other text.
int numbered_category(const std::string& written, std::string& label);
// Whether category 1 to 6's label is still the one a new set gives it, or blank.
bool label_unset(const SetLabels& labels, int category);
// Whether the set's labels are still those a new set is given (or blank), so
// that an import may name its categories.
bool labels_unset(const SetLabels& labels);

// How an import writes its texts into the set, and what that took.
struct ImportText {
    bool transliterate = false;     // letters the set's page lacks become their nearest plain letters
    std::vector<char32_t> lacking;  // what the page lacks, over every question
    std::vector<char32_t> met;      // every character beyond ASCII of the questions with any it lacks
    int letters_changed = 0;
    int questions_changed = 0;      // the questions with a letter made plain
};

// In a set whose labels are unset, the category names the questions give
// become its labels: "5: Words" names label 5, other names take the free
// labels in the order they first appear. Sets those of labels 1 to named
// and returns true, or false after a problem for each name that cannot be a
// label, a seventh name among them, a number named two ways. A name with letters the set's page lacks
// is such a problem, its letters added to text's for the advice.
bool name_categories(const std::vector<SourceQuestion>& sources, SetLabels& labels, int& named, ImportText& text,
                     std::vector<Problem>& problems);
// "1 Science, 2 Words, ...": the labels to name when a category is not found.
std::string known_labels(const SetLabels& labels, int count = 6);

// forced_category: 1 to 6 puts every question there, 0 takes the category
// from each question; existing: the records each table already holds. Fills
// out[c - 1] with the new records of category c; returns false when there is
// any problem.
bool plan_import(const std::vector<SourceQuestion>& sources, const SetLabels& labels, int forced_category,
                 const int (&existing)[6], ImportText& text, std::vector<Question> (&out)[6], std::vector<Problem>& problems);
