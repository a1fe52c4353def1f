// The question of a turn on screen, and the countdown bar that sets its points.
#pragma once

// Shows the current question of category index c (0..5) with its four answers
// and the answer prompt for player p; sets correct_answer.
void show_question(int c, int p);
// Empties the bar cell by cell while polling for an answer key. Returns the low
// 8 bits of last_key: the answer letter, the last other byte taken, or 0.
// Sets question_points when an answer key stopped it. A key from a player's
// phone counts at the moment it reached the host less its trip's credit; while
// the player's phone is away the countdown holds its time.
int run_countdown(int player = 0);
// "NAME, select answer A, B, C, or D." in the message window.
void show_answer_prompt(int p);
// Takes one waiting byte into last_key; returns it when it is a to d or A to D, else 0.
int poll_answer_key();
