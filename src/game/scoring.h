// The reward for a correct answer: the won mark, the points counted up, the end
// of the game when all six categories are won.
#pragma once

// Scores the correct answer of player p (0..3) in current_category; sets game_over.
void score_correct_answer(int p);
// Blanks the five columns of the countdown bar.
void clear_countdown_bar();
