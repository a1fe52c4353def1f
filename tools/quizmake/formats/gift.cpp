/*
 * Reads Moodle GIFT in two passes. gift_blocks cuts the text into one block per question, carrying
 * the current $CATEGORY and the block's first line. read_block turns each block into a
 * SourceQuestion or a note. It drops the title and format marker and finds the answer block;
 * split_answers cuts that block at unescaped '=' and '~', and skipped_kind decides whether the
 * question is taken. gift_text then undoes the escapes in the question and each answer.
 * looks_like_gift only decides whether a file is GIFT at all.
 */
#include "formats/gift.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "formats/html_entities.h"
#include "formats/multiple_choice.h"

namespace {
// One question's text as written, from its first line to the blank line after it.
struct GiftBlock {
    int line = 0;
    std::string text;
    std::string category;
};

// The line is trimmed first, so an indented "//" line is a comment too.
bool is_comment(std::string_view line) { return trim(line).rfind("//", 0) == 0; }

// The position of the first c not escaped by a backslash, from pos on; npos when none.
std::size_t find_unescaped(std::string_view text, std::string_view what, std::size_t pos = 0) {
    for (; pos < text.size(); ++pos) {
        // A backslash steps over the character after it, so "\=" or "\{" never matches.
        if (text[pos] == '\\') ++pos;
        else if (text.substr(pos, what.size()) == what) return pos;
    }
    return std::string_view::npos;
}

// How far the line leaves its answer block open: +1 for each unescaped '{', -1 for each '}'.
int brace_balance(std::string_view line) {
    // The balance can go negative when a line closes more braces than it opens.
    int balance = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') ++i;
        else if (line[i] == '{') ++balance;
        else if (line[i] == '}') --balance;
    }
    return balance;
}

// "$course$/top/Science" names the category Science: the last part of the path.
std::string category_of(std::string_view line) {
    // The text after the first colon, trimmed: "$CATEGORY: Science", with no slash, gives Science.
    std::string path = trim(line.substr(line.find(':') + 1));
    std::size_t slash = path.rfind('/');
    return trim(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The questions of the file, split at blank lines outside an answer block.
std::vector<GiftBlock> gift_blocks(const std::string& content) {
    std::vector<GiftBlock> blocks;
    GiftBlock current;
    std::string category;
    // open counts unclosed braces across lines, so a blank line inside an answer block does not
    // end the question; number counts lines from 1.
    int open = 0, number = 0;
    std::size_t pos = 0;
    auto finish = [&] {
        if (!trim(current.text).empty()) blocks.push_back(current);
        current = GiftBlock{};
        open = 0;
    };
    // The "<=" lets a last line without a newline be read. After a final newline it reads one
    // empty line, which only finishes the block.
    while (pos <= content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view line = std::string_view(content).substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        ++number;
        // Comment lines are dropped even inside an open answer block, and they still count in
        // number.
        if (is_comment(line)) continue;
        if (trim(line).empty()) {
            // Inside an open answer block, a blank line is kept as a line break rather than ending
            // the question.
            if (open <= 0) finish();
            else current.text += '\n';
            continue;
        }
        // A category line ends the block before it and names the category of the blocks after it.
        // Inside an open answer block it is ordinary text.
        if (open <= 0 && trim(line).rfind("$CATEGORY:", 0) == 0) {
            finish();
            category = category_of(line);
            continue;
        }
        // The block's line and category come from its first line of text, not from comments or
        // blank lines before it.
        if (current.text.empty()) {
            current.line = number;
            current.category = category;
        }
        current.text += std::string(line) + '\n';
        open += brace_balance(line);
    }
    // The last block is finished even when no blank line follows it.
    finish();
    return blocks;
}

// GIFT's escapes undone ("\=" is "=", "\n" a line break) and, in a text marked
// [html], its HTML made plain. Line ends in the file are blanks.
std::string gift_text(std::string_view written, bool html) {
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        // A backslash at the very end has nothing to escape and is kept as written.
        if (c == '\\' && i + 1 < written.size()) {
            char next = written[++i];
            // In HTML, "\n" becomes <br>, which html_to_plain turns into a line break. Any other
            // escaped character stands for itself: "\=" gives =.
            text += next == 'n' ? (html ? std::string("<br>") : std::string("\n")) : std::string(1, next);
        } else {
            // Line ends and tabs become blanks here; real line breaks come only from "\n" escapes.
            text += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
        }
    }
    if (html) return html_to_plain(text);
    std::string out;
    for (char c : text) {
        // Runs of blanks shrink to one, and blanks at the start or after a line break go: "a   b"
        // gives "a b".
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
        out += c;
    }
    return trim(out);
}

// One answer of a block: right ('=') or wrong ('~'), with its weight when "%50%" gives one.
struct GiftAnswer {
    bool right = false;
    bool weighted = false;
    double weight = 0;
    std::string text;  // as written, feedback cut
};

std::vector<GiftAnswer> split_answers(std::string_view block) {
    std::vector<GiftAnswer> answers;
    std::size_t pos = 0;
    while (pos < block.size()) {
        // The answer starts at whichever of '=' and '~' comes first. npos is the largest value, so
        // min picks the one that was found.
        std::size_t start = std::min(find_unescaped(block, "=", pos), find_unescaped(block, "~", pos));
        if (start == std::string_view::npos) break;
        std::size_t next = std::min(find_unescaped(block, "=", start + 1), find_unescaped(block, "~", start + 1));
        // The body runs to the next unescaped '=' or '~', or to the end of the block.
        std::string_view body = block.substr(start + 1, next == std::string_view::npos ? std::string_view::npos : next - start - 1);
        GiftAnswer a;
        a.right = block[start] == '=';
        // "%50%Paris" gives weight 50 and the text Paris. A '%' with no closing '%' stays in the
        // text, and a weight that is not a number reads as 0.
        if (body.size() > 1 && body[0] == '%') {
            std::size_t close = body.find('%', 1);
            if (close != std::string_view::npos) {
                a.weighted = true;
                a.weight = std::atof(std::string(body.substr(1, close - 1)).c_str());
                body.remove_prefix(close + 1);
            }
        }
        // Feedback after an unescaped '#' is cut: "Paris#Well done" keeps Paris.
        a.text = std::string(body.substr(0, find_unescaped(body, "#")));
        answers.push_back(std::move(a));
        pos = next == std::string_view::npos ? block.size() : next;
    }
    return answers;
}

// With a weight, only 100 or more counts as right, whatever the sign: "~%100%x" is right, and
// "=%0%x" is not.
bool counts_as_right(const GiftAnswer& a) { return a.weighted ? a.weight >= 100 : a.right; }
bool earns_part(const GiftAnswer& a) { return a.weighted && a.weight > 0 && a.weight < 100; }

// What kind of question an answer block asks when it is not one quizmake
// takes; empty for a multiple-choice question with one right answer of four.
std::string skipped_kind(std::string_view block, const std::vector<GiftAnswer>& answers) {
    // The block before any feedback, in upper case, so {t} and {TRUE#Yes} both read as true/false.
    std::string word = trim(block.substr(0, find_unescaped(block, "#")));
    for (char& c : word) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    // The order matters: an empty block is an essay and one starting with '#' is numerical, before
    // any answers are counted.
    if (trim(block).empty()) return "essay";
    if (trim(block)[0] == '#') return "numerical";
    if (word == "T" || word == "F" || word == "TRUE" || word == "FALSE") return "true/false";
    int right = 0, wrong = 0, part = 0;
    for (const GiftAnswer& a : answers) {
        // A right answer holding an unescaped "->" makes the whole block a matching question.
        if (a.right && find_unescaped(a.text, "->") != std::string::npos) return "matching";
        if (earns_part(a)) ++part;
        else if (counts_as_right(a)) ++right;
        else if (!a.right) ++wrong;
    }
    // With nothing wrong and nothing partly right, every answer is right, which is how GIFT writes
    // a short-answer question.
    if (wrong == 0 && part == 0) return "short answer";
    // The counts of right and partly right answers, and how many answers there are in all, go to
    // multiple_choice_fault, whose result is returned as it is.
    return multiple_choice_fault(right, part, answers.size());
}

void read_block(const std::string& file, const GiftBlock& b, std::vector<SourceQuestion>& out, std::vector<Problem>& notes) {
    std::string_view text = b.text;
    // A "::title::" is dropped. With no closing "::" the whole block goes, and the question is
    // then skipped as a description with no answers.
    if (text.substr(0, 2) == "::") {
        std::size_t close = find_unescaped(text, "::", 2);
        text.remove_prefix(close == std::string_view::npos ? text.size() : close + 2);
    }
    std::string_view rest = text.substr(std::min(text.size(), text.find_first_not_of(" \t\n")));
    bool html = false;
    // A format marker counts only at the start of the text; [html] and [moodle] send the texts
    // through html_to_plain.
    for (std::string_view marker : {"[html]", "[moodle]", "[plain]", "[markdown]"}) {
        if (rest.substr(0, marker.size()) == marker) {
            html = marker == "[html]" || marker == "[moodle]";
            rest.remove_prefix(marker.size());
        }
    }
    std::size_t open = find_unescaped(rest, "{");
    // close is the first unescaped '}' after the opening brace.
    std::size_t close = open == std::string_view::npos ? open : find_unescaped(rest, "}", open + 1);
    if (open == std::string_view::npos) return notes.push_back({file, b.line, "question skipped: a description, with no answers"});
    if (close == std::string_view::npos) return notes.push_back({file, b.line, "question skipped: its answers have no closing }"});
    std::string_view block = rest.substr(open + 1, close - open - 1);
    std::vector<GiftAnswer> answers = split_answers(block);
    std::string kind = skipped_kind(block, answers);
    if (!kind.empty()) return notes.push_back({file, b.line, "question skipped: " + kind});
    // before and after are the texts around the answer block. Text after it means the block was a
    // blank in the sentence.
    std::string before = gift_text(rest.substr(0, open), html), after = gift_text(rest.substr(close + 1), html);
    SourceQuestion q{file, b.line, b.category, {}, true};
    // A missing-word question: the answer block stands in the sentence as a blank.
    q.text.question = after.empty() ? before : before + " _____ " + after;
    // The right answer goes to answers[0] and the others fill answers[1] onward in order, relying
    // on skipped_kind having passed one right answer and three wrong ones.
    int next_wrong = 1;
    for (const GiftAnswer& a : answers) {
        std::string answer = gift_text(a.text, html);
        if (counts_as_right(a)) q.text.answers[0] = answer;
        else q.text.answers[next_wrong++] = answer;
    }
    q.text.correct = std::string(1, 'A');  // the right answer is answers[0]
    out.push_back(std::move(q));
}
}  // namespace

bool looks_like_gift(const std::string& content) {
    std::size_t pos = 0;
    // Only the first line that is neither blank nor a comment is looked at, since the loop breaks
    // after it.
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = trim(std::string_view(content).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || is_comment(line)) continue;
        if (line.rfind("::", 0) == 0 || line.rfind("$CATEGORY:", 0) == 0) return true;
        break;
    }
    std::size_t open = find_unescaped(content, "{");
    // Otherwise the first unescaped '{' and the first unescaped '}' after it must hold an '=' or a
    // '~'.
    std::size_t close = open == std::string::npos ? open : find_unescaped(content, "}", open);
    return close != std::string::npos && std::string_view(content).substr(open, close - open).find_first_of("=~") != std::string_view::npos;
}

void read_gift_questions(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                         std::vector<Problem>& problems, std::vector<Problem>& notes) {
    std::vector<GiftBlock> blocks = gift_blocks(content);
    // A file with no block is a problem, while questions that read_block skips become notes, not
    // problems.
    if (blocks.empty()) problems.push_back({file, 0, "the file holds no GIFT question"});
    for (const GiftBlock& b : blocks) read_block(file, b, out, notes);
}
