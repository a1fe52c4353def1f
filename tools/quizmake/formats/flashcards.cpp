#include "formats/flashcards.h"

#include <cstdint>

#include "base/text.h"
#include "formats/html_entities.h"

namespace {
constexpr int wrong_answers = 3;
// Random draws for a card's wrong answers before the rest are looked at in turn.
constexpr int draws = 32;

struct Card {
    int line = 0;
    std::string term, definition;
};

// The seed's next number (splitmix64): the same on every machine, as a standard distribution is not.
std::uint64_t next_number(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// FNV-1a of the file's text: the seed of its draws.
std::uint64_t text_seed(const std::string& content) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (unsigned char c : content) hash = (hash ^ c) * 0x100000001B3u;
    return hash;
}

std::string upper_ascii(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

// Reads the cards; false after a problem for each line that is not one.
bool read_cards(const std::string& file, const std::string& content, std::vector<Card>& cards, std::vector<Problem>& problems) {
    bool html = false, header = true, ok = true;
    std::size_t pos = 0;
    for (int line = 1; pos < content.size(); ++line) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string text = content.substr(pos, end - pos);
        pos = end + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (header && text.rfind('#', 0) == 0 && text.find(':') != std::string::npos) {
            html = html || trim(text) == "#html:true";
            continue;
        }
        header = false;
        if (trim(text).empty()) continue;
        std::size_t tab = text.find('\t');
        if (tab == std::string::npos) {
            problems.push_back({file, line, "no tab between the term and its definition"});
            ok = false;
            continue;
        }
        std::string term = text.substr(0, tab), definition = text.substr(tab + 1, text.find('\t', tab + 1) - tab - 1);
        cards.push_back({line, html ? html_to_plain(term) : trim(term), html ? html_to_plain(definition) : trim(definition)});
    }
    return ok;
}

// Three definitions of other cards for card i, none the same as its own or one another's; false when the file has too few.
bool draw_wrong(const std::vector<Card>& cards, std::size_t i, std::uint64_t& state, std::string (&answers)[4]) {
    std::vector<std::string> taken{upper_ascii(cards[i].definition)};
    auto take = [&](std::size_t j) {
        std::string key = upper_ascii(cards[j].definition);
        for (const std::string& t : taken) {
            if (t == key) return;
        }
        answers[taken.size()] = cards[j].definition;
        taken.push_back(key);
    };
    for (int d = 0; d < draws && taken.size() <= wrong_answers; ++d) take(next_number(state) % cards.size());
    std::size_t start = next_number(state) % cards.size();
    for (std::size_t k = 0; k < cards.size() && taken.size() <= wrong_answers; ++k) take((start + k) % cards.size());
    return taken.size() == wrong_answers + 1;
}
}  // namespace

void read_flashcards(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                     std::vector<Problem>& problems) {
    std::vector<Card> cards;
    if (!read_cards(file, content, cards, problems)) return;
    if (cards.size() < wrong_answers + 1) {
        problems.push_back({file, 0, "the file holds " + count_of(static_cast<std::int64_t>(cards.size()), "card") +
                                         "; flashcards need at least four, the others' definitions being each card's wrong answers"});
        return;
    }
    std::uint64_t state = text_seed(content);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SourceQuestion q{file, cards[i].line, {}, {}, true};
        q.text.question = cards[i].term;
        q.text.answers[0] = cards[i].definition;
        if (!draw_wrong(cards, i, state, q.text.answers)) {
            problems.push_back({file, cards[i].line, "the other cards have fewer than three definitions unlike this one"});
            continue;
        }
        q.text.correct = std::string(1, 'A');  // the right answer is answers[0]
        out.push_back(std::move(q));
    }
}
