// The game screen: the players' records cleared and the six windows of play opened.
#pragma once

#include "platform/screen/window_kit.h"

void build_game_screen();

// Opens a window of the game in the configured colours, with its title (if
// any) in the border colour made bright.
WindowHandle open_game_window(int row, int col, int width, int height, const char* title);
