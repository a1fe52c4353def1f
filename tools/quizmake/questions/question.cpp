/*
 * Converts source questions into the fixed window layout and checks stored ones. make_question
 * converts every field into the page. wrap_question then splits the text at its own line breaks
 * and wraps each part greedily through wrap_line. Answers are trimmed and measured, and
 * question_fault compares them by answer_key. join_question runs the wrap in reverse to decide
 * whether three stored lines can be written as a single line.
 */
#include "questions/question.h"

#include <vector>

#include "base/text.h"
#include "formats/languages.h"
#include "platform/ascii.h"

namespace {
constexpr const char* letters = "ABCD";

// Greedy wrap of one line of text at blanks into lines of at most line_width.
bool wrap_line(std::string_view text, int page, std::vector<std::string>& lines, std::string& error) {
    // A line that already fits is kept byte for byte, inner runs of blanks included; only longer
    // lines are split into words, which drops extra blanks.
    if (static_cast<int>(text.size()) <= line_width) {
        lines.emplace_back(text);
        return true;
    }
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(pos, end - pos);
        pos = end;
        // Only trailing blanks leave an empty word, and that ends the loop.
        if (word.empty()) break;
        if (static_cast<int>(word.size()) > line_width) {
            error = "the word \"" + page_to_utf8(page, word) + "\" is longer than a question line (" +
                    std::to_string(line_width) + " characters)";
            return false;
        }
        // A word joins the current line while current + 1 + word stays within 39: 35 characters
        // plus a 4-letter word make 40, so the word starts a new line.
        if (!current.empty() && static_cast<int>(current.size() + 1 + word.size()) > line_width) {
            lines.push_back(current);
            current.clear();
        }
        if (!current.empty()) current += ' ';
        current += word;
    }
    if (!current.empty()) lines.push_back(current);
    return true;
}
}  // namespace

bool wrap_question(std::string_view page_text, int page, std::string (&lines)[3], std::string& error) {
    std::vector<std::string> wrapped;
    std::string text = trim(page_text);
    std::size_t pos = 0;
    // The <= test makes the part after the last break, or an empty text, still wrap. An empty part
    // adds an empty line, so "a\n\nb" gives three lines with the middle one blank.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (!wrap_line(trim_end(std::string_view(text).substr(pos, end - pos)), page, wrapped, error)) return false;
        pos = end + 1;
    }
    // Lines are counted only after every part is wrapped, so the message gives the full number
    // needed.
    if (static_cast<int>(wrapped.size()) > line_count) {
        error = "the question needs " + std::to_string(wrapped.size()) + " lines; it must fit in " +
                std::to_string(line_count) + " lines of " + std::to_string(line_width) + " characters";
        return false;
    }
    for (int i = 0; i < line_count; ++i) lines[i] = i < static_cast<int>(wrapped.size()) ? wrapped[i] : "";
    return true;
}

std::string join_question(const std::string (&lines)[3]) {
    std::string one_line;
    std::string with_breaks;
    // used is one past the last non-empty line, so trailing empty lines are dropped and inner
    // blank lines are kept.
    int used = 0;
    for (int i = 0; i < line_count; ++i) {
        if (!lines[i].empty()) used = i + 1;
    }
    for (int i = 0; i < used; ++i) {
        if (i > 0) with_breaks += '\n';
        with_breaks += lines[i];
        if (!lines[i].empty()) one_line += one_line.empty() ? lines[i] : " " + lines[i];
    }
    std::string rewrapped[3];
    std::string error;
    bool same = wrap_question(one_line, cp437_page, rewrapped, error);  // any page: only whether it wraps counts
    for (int i = 0; same && i < line_count; ++i) same = rewrapped[i] == lines[i];
    // Lines "ab", "" and "cd" join to "ab cd", which rewraps to one line and does not match, so
    // "ab\n\ncd" is returned.
    return same ? one_line : with_breaks;
}

bool make_question(const QuestionText& text, PageConversion& conversion, Question& out, std::string& error) {
    std::string question, answers[4];
    // Fields are converted one after another into the same conversion, so the later lacking check
    // reports the missing letters of all fields together.
    if (!to_page(text.question, conversion, question, error)) {
        error = "question: " + error;
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!to_page(text.answers[i], conversion, answers[i], error)) {
            error = std::string("answer ") + letters[i] + ": " + error;
            return false;
        }
    }
    if (!conversion.lacking.empty()) {
        error = lacking_problem(conversion);
        return false;
    }
    if (trim(question).empty()) {
        error = "the question is empty";
        return false;
    }
    if (!wrap_question(question, conversion.page, out.lines, error)) return false;
    for (int i = 0; i < 4; ++i) {
        std::string name = std::string("answer ") + letters[i];
        out.answers[i] = trim(answers[i]);
        if (out.answers[i].find('\n') != std::string::npos) {
            error = name + " holds a line break";
            return false;
        }
        if (static_cast<int>(out.answers[i].size()) > answer_width) {
            error = name + " is " + std::to_string(out.answers[i].size()) + " characters long; at most " +
                    std::to_string(answer_width) + " fit";
            return false;
        }
    }
    // The letter is checked case-blind, so "b" means B.
    std::string letter = ascii_upper(trim(text.correct));
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'D') {
        error = "the correct answer is \"" + trim(text.correct) + "\"; it must be a letter A to D";
        return false;
    }
    out.correct = letter[0];
    // Empty or repeated answers are checked last, on the converted bytes.
    error = question_fault(out, conversion.page);
    return error.empty();
}

std::string answer_key(std::string_view answer, int page) {
    const bool turkish = code_page(page).number == 857;
    std::string key;
    for (char c : answer) {
        auto byte = static_cast<std::uint8_t>(c);
        char32_t ch = code_page_char(page, byte);
        // The test is made on the decoded character, so it holds wherever the page places these
        // letters.
        bool an_i = ch == U'i' || ch == U'I' || ch == U'\u0130' || ch == U'\u0131';
        key += static_cast<char>(turkish && an_i ? byte : code_page_upper(page, byte));
    }
    return key;
}

std::string question_fault(const Question& q, int page) {
    if (q.correct < 'A' || q.correct > 'D') {
        return std::string("the correct answer is \"") + q.correct + "\"; it must be a letter A to D";
    }
    for (int i = 0; i < 4; ++i) {
        if (q.answers[i].empty()) return std::string("answer ") + letters[i] + " is empty";
        // Each pair is compared once with j before i, so the message names the earlier letter
        // first; an empty answer is reported before any repeat that involves it.
        for (int j = 0; j < i; ++j) {
            if (answer_key(q.answers[i], page) == answer_key(q.answers[j], page)) {
                return std::string("answers ") + letters[j] + " and " + letters[i] + " are the same";
            }
        }
    }
    return {};
}
