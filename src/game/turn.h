// One turn of one player: prompt and quit offer, spin, question, countdown,
// judgement and its reward or miss. Sets turn_done and game_over.
#pragma once

void play_turn(int player);
