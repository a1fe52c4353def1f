#include "questions/duplicates.h"

#include <algorithm>
#include <map>

#include "formats/page_text.h"
#include "platform/ascii.h"
#include "questions/question_tables.h"

namespace {
// The accented letters of code page 437 that have both cases: lower, upper.
constexpr unsigned char case_pairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                           {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

char upper(char c) {
    for (const auto& pair : case_pairs) {
        if (static_cast<unsigned char>(c) == pair[0]) return static_cast<char>(pair[1]);
    }
    return ascii_upper(c);
}

bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\xFF'; }
}  // namespace

std::string question_key(std::string_view cp437_text) {
    std::string key;
    bool pending_blank = false;
    for (char c : cp437_text) {
        if (blank(c)) {
            pending_blank = !key.empty();
            continue;
        }
        if (pending_blank) key += ' ';
        pending_blank = false;
        key += upper(c);
    }
    return key;
}

std::string question_key(const std::string (&lines)[3]) { return question_key(lines[0] + '\n' + lines[1] + '\n' + lines[2]); }

std::vector<std::size_t> earlier_same(const std::vector<std::string>& keys) {
    std::map<std::string, std::size_t> first;
    std::vector<std::size_t> earlier(keys.size(), std::string::npos);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto [it, added] = first.emplace(keys[i], i);
        if (!added) earlier[i] = it->second;
    }
    return earlier;
}

bool find_duplicates(const GameSet& set, const std::vector<int>& replaced, const std::vector<SourceQuestion>& sources,
                     std::vector<Problem>& problems) {
    std::vector<std::string> keys, places;
    for (int c = 1; c <= 6; ++c) {
        if (std::find(replaced.begin(), replaced.end(), c) != replaced.end()) continue;
        std::vector<Question> questions;
        if (!read_category(set, c, questions)) return false;
        for (std::size_t r = 0; r < questions.size(); ++r) {
            keys.push_back(question_key(questions[r].lines));
            places.push_back(set.questions[c - 1] + " record " + std::to_string(r + 1));
        }
    }
    std::size_t stored = keys.size();
    std::vector<const SourceQuestion*> from;
    for (const SourceQuestion& s : sources) {
        std::string text, error;
        if (!utf8_to_cp437(s.text.question, text, error) || question_key(text).empty()) continue;
        keys.push_back(question_key(text));
        from.push_back(&s);
    }
    std::vector<std::size_t> earlier = earlier_same(keys);
    for (std::size_t i = stored; i < keys.size(); ++i) {
        std::size_t e = earlier[i];
        if (e == std::string::npos) continue;
        const SourceQuestion& s = *from[i - stored];
        if (e < stored) {
            problems.push_back({s.file, s.line, "the question is already in the set (" + places[e] + ")"});
            continue;
        }
        const SourceQuestion& first = *from[e - stored];
        std::string where = first.file == s.file ? "line " + std::to_string(first.line)
                                                 : first.file + " line " + std::to_string(first.line);
        problems.push_back({s.file, s.line, "the same question as " + where});
    }
    return true;
}
