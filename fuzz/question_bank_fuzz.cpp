// libFuzzer target: the question banks of other quiz tools read into
// questions. The first byte says which reader takes the rest: GIFT text,
// Moodle XML or flashcards. Reading must never crash, read out of bounds or
// hang, and every question it gives has its right answer and a place in the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/flashcards.h"
#include "formats/gift.h"
#include "formats/moodle_xml.h"

namespace {
void check(bool holds) {
    if (!holds) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<SourceQuestion> out;
    std::vector<Problem> problems, notes;
    switch (data[0] % 3) {
    case 0: read_gift_questions("f", text, out, problems, notes); break;
    case 1: read_moodle_xml("f", text, out, problems, notes); break;
    default: read_flashcards("f", text, out, problems); break;
    }
    for (const SourceQuestion& q : out) {
        check(q.line >= 1 && q.place_answer && q.text.correct == "A");
        check(q.text.question.size() <= text.size() + 16);  // a missing word's blank is the most a text grows
    }
    return 0;
}
