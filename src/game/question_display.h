// The question of a turn on screen, and the countdown bar that sets its points.
#pragma once

// Shows the current question of category index c (0..5) with its four answers
// and the answer prompt for player p; sets correct_answer.
void show_question(int c, int p);
// Empties the bar cell by cell while polling for an answer key. Returns the low
// 8 bits of last_key: the answer letter, the last other byte taken, or 0.
// Sets question_points when an answer key stopped it.
int run_countdown();
// Takes one waiting byte into last_key; returns it when it is a to d or A to D, else 0.
int poll_answer_key();
