// What the question banks of other quiz tools share: whether a multiple-choice
// question of theirs is one of ours.
#pragma once

#include <cstddef>
#include <string>

// Why it is not: its answers fully right, those earning part of the marks,
// and all of them. Empty when it has one right answer of four.
std::string multiple_choice_fault(int right, int partial, std::size_t answers);
