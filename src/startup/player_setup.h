// Player set-up: how many play, their names, and whether sound is wanted.
#pragma once

void enter_players();
void enter_player_name(int player);
// A player's name and points in the players window.
void show_player(int player);
