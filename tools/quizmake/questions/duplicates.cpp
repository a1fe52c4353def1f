/*
 * Finds imported questions that repeat one already in a file set or an earlier import. Questions
 * become keys with blanks collapsed and letters upper-cased; stored keys come first, then the
 * sources', and earlier_same points each repeat at the first index with its key.
 */
#include "questions/duplicates.h"

#include <algorithm>
#include <map>

#include "questions/question_tables.h"

namespace {
bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\xFF'; }
}  // namespace

// A space is added only before a following non-blank and only once key has text, so blank runs
// shrink to one space and blanks at either end vanish: "  a\t\tb \n" gives "A B" where the page
// upper-cases a and b.
std::string question_key(std::string_view text, int page) {
    std::string key;
    bool pending_blank = false;
    for (char c : text) {
        if (blank(c)) {
            pending_blank = !key.empty();
            continue;
        }
        if (pending_blank) key += ' ';
        pending_blank = false;
        key += static_cast<char>(code_page_upper(page, static_cast<std::uint8_t>(c)));
    }
    return key;
}

std::string question_key(const std::string (&lines)[3], int page) {
    // The joining line breaks become single spaces, so the same words broken across lines at other
    // blanks give the same key.
    return question_key(lines[0] + '\n' + lines[1] + '\n' + lines[2], page);
}

std::vector<std::size_t> earlier_same(const std::vector<std::string>& keys) {
    std::map<std::string, std::size_t> first;
    std::vector<std::size_t> earlier(keys.size(), std::string::npos);
    // Each repeat maps to the first index, not the previous one: keys A, B, A, A give npos, npos,
    // 0, 0.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto [it, added] = first.emplace(keys[i], i);
        if (!added) earlier[i] = it->second;
    }
    return earlier;
}

bool find_duplicates(const FileSet& set, const std::vector<int>& replaced, const std::vector<SourceQuestion>& sources,
                     const PageConversion& into_set, std::vector<Problem>& problems) {
    std::vector<std::string> keys, places;
    for (int c = 1; c <= 6; ++c) {
        if (std::find(replaced.begin(), replaced.end(), c) != replaced.end()) continue;
        std::vector<Question> questions;
        if (!read_category(set, c, questions)) return false;
        for (std::size_t r = 0; r < questions.size(); ++r) {
            keys.push_back(question_key(questions[r].lines, into_set.page));
            places.push_back(set.question_file_names[c - 1] + " record " + std::to_string(r + 1));
        }
    }
    std::size_t stored = keys.size();
    std::vector<const SourceQuestion*> from;
    for (const SourceQuestion& s : sources) {
        std::string text, error;
        PageConversion conversion{into_set.page, into_set.transliterate, {}, 0, {}};
        // Skipped sources get no key, which keeps from aligned with keys after stored.
        if (!to_page(s.text.question, conversion, text, error) || !conversion.lacking.empty()) continue;
        std::string key = question_key(text, into_set.page);
        if (key.empty()) continue;
        keys.push_back(key);
        from.push_back(&s);
    }
    std::vector<std::size_t> earlier = earlier_same(keys);
    for (std::size_t i = stored; i < keys.size(); ++i) {
        std::size_t e = earlier[i];
        if (e == std::string::npos) continue;
        const SourceQuestion& s = *from[i - stored];
        // Because stored keys come first, a match with the set is reported even when an earlier
        // source shares the text.
        if (e < stored) {
            problems.push_back(problem_at(s, "the question is already in the set (" + places[e] + ")"));
            continue;
        }
        const SourceQuestion& first = *from[e - stored];
        std::string where = first.file == s.file ? place_of(first) : first.file + " " + place_of(first);
        problems.push_back(problem_at(s, "the same question as " + where));
    }
    return true;
}
