/*
 * Maps source questions onto the set's six categories and turns them into stored records.
 * name_categories can first fill unset labels from the sources' category names, taking numbered
 * "N: label" forms before the others. plan_import then finds each question's category by number or
 * label through find_category and converts and checks it with make_question. For downloaded
 * questions it moves the right answer to the letter placed_letter picks from the record's final
 * position. The ImportText passed through both calls collects, across every question, the letters
 * the page lacks and the counts of letters made plain.
 */
#include "questions/import_plan.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "formats/languages.h"
#include "formats/page_text.h"

namespace {
// A small integer hash (the finaliser of MurmurHash3): fixed, so imports repeat exactly.
std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// A label or a category as written, in the page's capitals.
std::string label_of(const std::string& text, int page) {
    std::string label = trim(text);
    // Upper-cases byte by byte with the page's own table, so letters beyond ASCII also compare
    // without regard to case; the text must already be in the page's bytes.
    for (char& c : label) c = static_cast<char>(code_page_upper(page, static_cast<std::uint8_t>(c)));
    return label;
}

// A linear search for each character keeps first-seen order without needing a set.
void add_each_once(const std::vector<char32_t>& characters, std::vector<char32_t>& to) {
    for (char32_t ch : characters) {
        if (std::find(to.begin(), to.end(), ch) == to.end()) to.push_back(ch);
    }
}
}  // namespace

// Only a digit 1 to 6 followed directly by a colon counts: "5: Words" gives 5 and "Words", while
// "5 Words" and "7: X" give 0 and leave label untouched. The label may be empty: "3:" gives 3 and
// "".
int numbered_category(const std::string& written, std::string& label) {
    std::string text = trim(written);
    if (text.size() < 2 || text[0] < '1' || text[0] > '6' || text[1] != ':') return 0;
    label = trim(std::string_view(text).substr(2));
    return text[0] - '0';
}

int find_category(const std::string& written, const SetLabels& labels, bool transliterate) {
    std::string text = trim(written), label;
    // A bare digit is tried before any conversion, so "3" never depends on the page.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') return text[0] - '0';
    if (int numbered = numbered_category(text, label)) return numbered;
    std::string converted, error;
    PageConversion conversion{labels.page, transliterate, {}, 0, {}};
    // A name the page cannot hold in full can match no stored label, so it counts as no match
    // rather than a partial one.
    if (!to_page(text, conversion, converted, error) || !conversion.lacking.empty()) return 0;
    // The whole text is tried first, then each side of the first colon: "Science: Computers"
    // matches a label "SCIENCE" or "COMPUTERS". An earlier candidate wins, and within one
    // candidate the lowest category wins.
    std::vector<std::string> candidates{label_of(converted, labels.page)};
    std::size_t colon = converted.find(':');
    if (colon != std::string::npos) {
        candidates.push_back(label_of(converted.substr(0, colon), labels.page));
        candidates.push_back(label_of(converted.substr(colon + 1), labels.page));
    }
    for (const std::string& candidate : candidates) {
        for (int c = 0; c < 6; ++c) {
            // The emptiness check stops a candidate such as the left side of ": X" from matching a
            // blank label.
            if (!candidate.empty() && candidate == label_of(labels.text[c], labels.page)) return c + 1;
        }
    }
    return 0;
}

bool label_unset(const SetLabels& labels, int category) {
    std::string label = trim(labels.text[category - 1]);
    // The label is trimmed and compared with the default "Category N"; case matters, so "category
    // 1" counts as set.
    return label.empty() || label == "Category " + std::to_string(category);
}

bool labels_unset(const SetLabels& labels) {
    for (int c = 1; c <= 6; ++c) {
        if (!label_unset(labels, c)) return false;
    }
    return true;
}

namespace {
// The category name of a row in the set's page, as its questions are stored
// (made plain when transliterating); otherwise the error, and the letters the
// page lacks gathered with every letter of the row, so the advice that follows
// names a page that holds the whole row.
bool name_in_page(const SourceQuestion& source, const std::string& name, int page, ImportText& text, std::string& stored, std::string& error) {
    PageConversion conversion{page, text.transliterate, {}, 0, {}};
    if (!to_page(name, conversion, stored, error)) return false;
    if (conversion.lacking.empty()) return true;
    Question row;
    std::string ignored;
    // The row is converted only to add its letters to conversion.lacking and met; its result and
    // message are thrown away.
    make_question(source.text, conversion, row, ignored);
    add_each_once(conversion.lacking, text.lacking);
    add_each_once(conversion.met, text.met);
    error = lacking_problem(conversion);
    return false;
}
// The name as a label in the page; false after a problem when the page lacks
// a letter of it or it is longer than a label.
bool label_in_page(const SourceQuestion& source, const std::string& name, int page, ImportText& text, std::string& stored,
                   std::vector<Problem>& problems) {
    std::string error;
    if (!name_in_page(source, name, page, text, stored, error)) {
        problems.push_back(problem_at(source, "category \"" + name + "\": " + error));
        return false;
    }
    // The width is measured on the stored page bytes.
    if (static_cast<int>(stored.size()) > label_width) {
        problems.push_back(problem_at(source, "category \"" + name + "\" is longer than a label (" + std::to_string(label_width) + " characters)"));
        return false;
    }
    return true;
}
}  // namespace

bool name_categories(const std::vector<SourceQuestion>& sources, SetLabels& labels, int& named, ImportText& text,
                     std::vector<Problem>& problems) {
    std::size_t problems_before = problems.size();
    // given collects the names apart from labels, so nothing is written unless every row succeeds.
    // It shares the page so find_category can match against names given so far.
    SetLabels given{{}, labels.page};
    named = 0;
    // An export's "5: Words" names category 5 wherever it comes; other names take the free places in turn.
    for (const SourceQuestion& source : sources) {
        std::string name, stored;
        int number = numbered_category(source.category, name);
        if (number == 0 || name.empty() || !label_in_page(source, name, labels.page, text, stored, problems)) continue;
        // A number named twice with the same stored text is no problem; a different text is
        // reported and the first name kept.
        if (!given.text[number - 1].empty() && given.text[number - 1] != stored) {
            problems.push_back(problem_at(source, "category " + std::to_string(number) + " is named \"" + name + "\" here and \"" +
                                                      page_to_utf8(labels.page, given.text[number - 1]) + "\" before"));
        } else {
            given.text[number - 1] = stored;
            named = std::max(named, number);
        }
    }
    // next_free only moves forward and skips places already taken by numbered names.
    int next_free = 0;
    for (const SourceQuestion& source : sources) {
        std::string name = trim(source.category), ignored;
        // A name already given, by number or case-blind by an earlier row, takes no new place; a
        // bare digit also resolves to a number here and is skipped.
        if (name.empty() || numbered_category(name, ignored) != 0 || find_category(name, given, text.transliterate) != 0) continue;
        std::string stored;
        while (next_free < 6 && !given.text[next_free].empty()) ++next_free;
        // Example: with 5 named by "5: Words" and plain names A to F, A to E take 1, 2, 3, 4 and
        // 6, and F is the seventh.
        if (next_free == 6) {
            problems.push_back(problem_at(source, "category \"" + name + "\" would be a seventh name; a set has six categories"));
        } else if (label_in_page(source, name, labels.page, text, stored, problems)) {
            given.text[next_free] = stored;
            named = std::max(named, next_free + 1);
        }
    }
    // Any problem, including those label_in_page pushed, leaves labels untouched.
    if (problems.size() != problems_before) return false;
    for (int c = 0; c < named; ++c) {
        // Only places up to named are copied, and empty ones keep their old text; names given only
        // for 2 leave label 1 as it was.
        if (!given.text[c].empty()) labels.text[c] = given.text[c];
    }
    return true;
}

std::string known_labels(const SetLabels& labels, int count) {
    std::string list;
    // Labels "Science" and "Words" with count 2 give "1 Science, 2 Words", each converted to UTF-8
    // for printing.
    for (int c = 0; c < count; ++c) list += (c ? ", " : "") + std::to_string(c + 1) + " " + page_to_utf8(labels.page, trim(labels.text[c]));
    return list;
}

char placed_letter(int category, int position) {
    std::string order = "ABCD";
    // position / 4 identifies the run of four, so every record in a run shares one pick. The pick,
    // 0 to 23, chooses one of the 24 orders of ABCD, reached by that many next_permutation steps.
    // Example: pick 1 gives ABDC, so positions 0 to 3 get A, B, D and C.
    std::uint32_t pick = mix(static_cast<std::uint32_t>(category) * 0x9E3779B9u + static_cast<std::uint32_t>(position / 4)) % 24;
    for (std::uint32_t i = 0; i < pick; ++i) std::next_permutation(order.begin(), order.end());
    return order[position % 4];
}

bool plan_import(const std::vector<SourceQuestion>& sources, const SetLabels& labels, int forced_category,
                 const int (&existing)[6], ImportText& text, std::vector<Question> (&out)[6], std::vector<Problem>& problems) {
    std::size_t problems_before = problems.size();
    // out is cleared so rows from an earlier call never mix in.
    for (auto& list : out) list.clear();
    for (const SourceQuestion& source : sources) {
        // A forced category skips label matching entirely, even for rows that name another
        // category.
        int category = forced_category ? forced_category : find_category(source.category, labels, text.transliterate);
        if (category == 0) {
            std::string what = trim(source.category).empty() ? "no category given" : "category \"" + trim(source.category) + "\" is not 1 to 6 nor a label";
            problems.push_back(problem_at(source, what + " (labels: " + known_labels(labels) + "; or use --category N)"));
            continue;
        }
        Question q;
        std::string error;
        PageConversion conversion{labels.page, text.transliterate, {}, 0, {}};
        bool made = make_question(source.text, conversion, q, error);
        // Missing letters are gathered from every row, but met only from rows that lack some.
        add_each_once(conversion.lacking, text.lacking);
        if (!conversion.lacking.empty()) add_each_once(conversion.met, text.met);
        if (!made) {
            problems.push_back(problem_at(source, error));
            continue;
        }
        // Counts are updated only for questions that were made.
        text.letters_changed += conversion.changed;
        text.questions_changed += conversion.changed > 0;
        q.category = category;
        std::vector<Question>& list = out[category - 1];
        if (source.place_answer) {
            // Adding existing to the records planned so far gives the record's 0-based position in
            // the final table, so runs of four continue across imports. Example: 5 existing and 2
            // planned give position 7, the last of the second run.
            char letter = placed_letter(category, existing[category - 1] + static_cast<int>(list.size()));
            int slot = letter - 'A';
            std::string right = q.answers[0];
            // Answer A is taken as the right one. The answers before slot shift down one place and
            // the right answer goes into slot: slot 2 turns R, x, y, z into x, y, R, z.
            for (int i = 0; i < slot; ++i) q.answers[i] = q.answers[i + 1];
            q.answers[slot] = right;
            q.correct = letter;
        }
        list.push_back(std::move(q));
    }
    return problems.size() == problems_before;
}
