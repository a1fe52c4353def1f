/*
 * Checks run in order: one right answer beside a partial one reports several right answers, and
 * one partial answer alone reports no right answer.
 */
#include "formats/multiple_choice.h"

#include "base/text.h"

std::string multiple_choice_fault(int right, int partial, std::size_t answers) {
    if (right + partial > 1) return "several right answers";
    if (right == 0) return "no right answer";
    if (answers > 4) return std::to_string(answers) + " answers; a question has four";
    if (answers < 4) return "only " + count_of(static_cast<std::int64_t>(answers), "answer") + "; a question has four";
    return {};
}
