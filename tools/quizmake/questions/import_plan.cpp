#include "questions/import_plan.h"

#include <algorithm>
#include <cstdint>

#include "formats/page_text.h"
#include "platform/ascii.h"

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

std::string label_of(const std::string& text) { return ascii_upper(trim(text)); }

}  // namespace

int find_category(const std::string& written, const std::string (&labels)[6]) {
    std::string text = trim(written);
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') return text[0] - '0';
    std::string converted, error;
    if (!utf8_to_cp437(text, converted, error)) return 0;
    std::vector<std::string> candidates{label_of(converted)};
    std::size_t colon = converted.find(':');
    if (colon != std::string::npos) {
        candidates.push_back(label_of(converted.substr(0, colon)));
        candidates.push_back(label_of(converted.substr(colon + 1)));
    }
    for (const std::string& candidate : candidates) {
        for (int c = 0; c < 6; ++c) {
            if (!candidate.empty() && candidate == label_of(labels[c])) return c + 1;
        }
    }
    return 0;
}

std::string known_labels(const std::string (&labels)[6]) {
    std::string list;
    for (int c = 0; c < 6; ++c) list += (c ? ", " : "") + std::to_string(c + 1) + " " + cp437_to_utf8(trim(labels[c]));
    return list;
}

char placed_letter(int category, int position) {
    std::string order = "ABCD";
    std::uint32_t pick = mix(static_cast<std::uint32_t>(category) * 0x9E3779B9u + static_cast<std::uint32_t>(position / 4)) % 24;
    for (std::uint32_t i = 0; i < pick; ++i) std::next_permutation(order.begin(), order.end());
    return order[position % 4];
}

bool plan_import(const std::vector<SourceQuestion>& sources, const std::string (&labels)[6], int forced_category,
                 const int (&existing)[6], std::vector<Question> (&out)[6], std::vector<Problem>& problems) {
    std::size_t problems_before = problems.size();
    for (auto& list : out) list.clear();
    for (const SourceQuestion& source : sources) {
        int category = forced_category ? forced_category : find_category(source.category, labels);
        if (category == 0) {
            std::string what = trim(source.category).empty() ? "no category given" : "category \"" + trim(source.category) + "\" is not 1 to 6 nor a label";
            problems.push_back({source.file, source.line, what + " (labels: " + known_labels(labels) + "; or use --category N)"});
            continue;
        }
        Question q;
        std::string error;
        if (!make_question(source.text, q, error)) {
            problems.push_back({source.file, source.line, error});
            continue;
        }
        q.category = category;
        std::vector<Question>& list = out[category - 1];
        if (source.place_answer) {
            char letter = placed_letter(category, existing[category - 1] + static_cast<int>(list.size()));
            int slot = letter - 'A';
            std::string right = q.answers[0];
            for (int i = 0; i < slot; ++i) q.answers[i] = q.answers[i + 1];
            q.answers[slot] = right;
            q.correct = letter;
        }
        list.push_back(std::move(q));
    }
    return problems.size() == problems_before;
}
