/*
 * Lists a set's questions either as aligned columns for a person or as CSV in the import format.
 * read_listed gathers the chosen categories' questions with their record numbers and marks the one
 * each category asks next. write_table or csv_of then renders that Listing, taking text from the
 * set's code page. run_list uses --table or --csv when given, else a table only when writing to a
 * terminal. listing_csv hands the same CSV to other callers as a string.
 */
#include "commands/list.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

#include "base/messages.h"
#include "commands/command_line.h"
#include "formats/csv.h"
#include "formats/page_text.h"
#include "questions/import_plan.h"
#include "questions/question_rewrite.h"
#include "questions/question_tables.h"

namespace {
// The CSV's next column holds this for the question a category asks next and is empty for every
// other question.
constexpr const char* next_mark = "*";

// One question with its category (1 to 6) and its record number counted from 1 within that
// category's table.
struct Listed {
    int category;
    std::int32_t record;
    bool next;
    Question question;
};

// The questions of the categories, the record each asks next and the set's code page.
struct Listing {
    std::vector<Listed> listed;
    // Indexed by category minus one, so pointers[0] is category 1's.
    std::int32_t pointers[6] = {};
    int page = cp437_page;
};

// Questions are appended category by category in table order, so records rise within each
// category. The first read failure stops it and leaves listing partly filled.
bool read_listed(const FileSet& set, const std::vector<int>& categories, Listing& listing) {
    if (!read_pointers(set, listing.pointers) || !read_set_page(set, listing.page)) return false;
    for (int c : categories) {
        std::vector<Question> questions;
        if (!read_category(set, c, questions)) return false;
        for (std::size_t i = 0; i < questions.size(); ++i) {
            // The third question (i = 2) is record 3, marked next when its category's pointer is
            // 3.
            auto record = static_cast<std::int32_t>(i + 1);
            listing.listed.push_back({c, record, record == listing.pointers[c - 1], questions[i]});
        }
    }
    return true;
}

// Rows of cells in the page's bytes (one a character), each column as wide
// as its widest cell, two blanks between.
std::string aligned(const std::vector<std::vector<std::string>>& rows, int page) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length, so widths grows to the longest row and every column has a
        // width.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Padding goes only between cells: a 3-byte cell in a column 8 wide gets 8 - 3 + 2 = 7
            // blanks. Widths are counted in page bytes, which is why conversion to UTF-8 comes
            // after.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        // Trailing blanks are cut first. For an all-blank line, npos + 1 wraps to 0 and the line
        // becomes empty.
        text += page_to_utf8(page, line.substr(0, line.find_last_not_of(' ') + 1)) + "\n";
    }
    return text;
}

std::string joined_lines(const Question& q) {
    std::string text;
    for (const std::string& line : q.lines) {
        // Empty lines are skipped so no double blanks appear: lines "A", "", "B" give "A B".
        if (!line.empty()) text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

void write_table(const Listing& listing, const std::vector<int>& categories, std::ostream& out) {
    const std::vector<Listed>& listed = listing.listed;
    std::vector<std::vector<std::string>> rows{{" ", "Cat", "Rec", "Question", "A", "B", "C", "D", "Right"}};
    for (const Listed& l : listed) {
        const Question& q = l.question;
        rows.push_back({l.next ? ">" : " ", std::to_string(l.category), std::to_string(l.record), joined_lines(q),
                        q.answers[0], q.answers[1], q.answers[2], q.answers[3], std::string(1, q.correct)});
    }
    out << aligned(rows, listing.page);
    std::int32_t counts[6] = {};
    // Each category's records rise in listed, so the last one seen is its question count. A
    // category with no questions keeps 0.
    for (const Listed& l : listed) counts[l.category - 1] = l.record;
    for (int c : categories) {
        std::int32_t p = listing.pointers[c - 1];
        // A pointer outside 1 to the count gets no mark and is reported instead. An empty category
        // is never reported, whatever its pointer.
        if (counts[c - 1] > 0 && (p < 1 || p > counts[c - 1]))
            out << "Category " << c << " asks next record " << p << ", which it does not have.\n";
    }
    if (std::any_of(listed.begin(), listed.end(), [](const Listed& l) { return l.next; }))
        out << "> the question its category asks next\n";
}

std::string csv_of(const Listing& listing) {
    std::string text = csv_line(listing_header());
    for (const Listed& l : listing.listed) {
        // Record and next come before the question fields, in listing_header's order.
        std::vector<std::string> row{std::to_string(l.category), std::to_string(l.record), l.next ? next_mark : ""};
        for (std::string& field : question_csv_fields(l.question, listing.page)) row.push_back(std::move(field));
        text += csv_line(row);
    }
    return text;
}
}  // namespace

std::vector<int> chosen_categories(int category) {
    return category ? std::vector<int>{category} : std::vector<int>{1, 2, 3, 4, 5, 6};
}

std::vector<std::string> listing_header() { return {"category", "record", "next", "question", "a", "b", "c", "d", "correct"}; }

int category_argument(const FileSet& set, const std::string& written) {
    SetLabels labels;
    if (!read_labels(set, labels)) return -1;
    int category = find_category(written, labels);
    // The 0 from find_category is passed back after the message.
    if (category == 0) tell("category \"" + written + "\" is not 1 to 6 nor a label (labels: " + known_labels(labels) + ")");
    return category;
}

int list_questions(const FileSet& set, int category, bool as_table, std::ostream& out) {
    Listing listing;
    if (!read_listed(set, chosen_categories(category), listing)) return 1;
    if (as_table) write_table(listing, chosen_categories(category), out);
    else out << csv_of(listing);
    out.flush();
    // The status follows the stream's state after the flush, so a failed write gives 1.
    return out ? 0 : 1;
}

bool listing_csv(const FileSet& set, int category, std::string& out) {
    Listing listing;
    if (!read_listed(set, chosen_categories(category), listing)) return false;
    out = csv_of(listing);
    return true;
}

// Only std::cout is tested. Any other stream counts as no terminal, even one that writes to a
// terminal.
bool is_terminal(const std::ostream& out) { return &out == &std::cout && isatty(STDOUT_FILENO) == 1; }

namespace {
int run_list(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    int category = 0, status = 0;
    if (!parse(args, {}, {"--csv", "--table"}, p)) return p.status;
    if (!optional_category(p, category, status)) return status;
    // --table wins when both options are given. With neither, the form follows is_terminal.
    bool table = p.options.count("--table") || (!p.options.count("--csv") && is_terminal(out));
    return list_questions(p.set, category, table, out);
}
}  // namespace

Command list_command() {
    return {"usage: quizmake list [--csv | --table] PATH/BASE [CATEGORY]\n"
            "\n"
            "Lists the questions of every category, or of one: CATEGORY is its\n"
            "number (1 to 6) or its label. Each question shows its category, its\n"
            "record number, its three lines joined, the four answers and the right\n"
            "letter; the question each category asks next is marked.\n"
            "\n"
            "To a terminal the list is in aligned columns, the next question marked\n"
            "with \">\". Otherwise it is CSV that import reads back: the columns\n"
            "category,record,next,question,a,b,c,d,correct, the next question with\n"
            "\"*\" in the next column (import ignores record and next).\n"
            "\n"
            "  --csv     CSV even to a terminal\n"
            "  --table   aligned columns even to a pipe or a file\n",
            run_list};
}
