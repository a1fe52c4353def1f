// The title screen: the backdrop, the game's name sparkling at 75 places,
// the block-letter logo with its flash, and a wait that a key cuts short.
#pragma once

#include <string>
#include <vector>

struct GridPosition {
    int row;     // interior row of the title window, 0..14
    int column;  // 0, 12, 24, 36 or 48
};

// One run of box-drawing characters of the logo, at an interior position of the title window.
struct LogoPiece {
    int row;
    int column;
    std::string text;  // code page 437, at most 7 characters
};

void show_title_screen();
void sparkle_name(int row, int column);
void draw_logo(int attr);

// The 75 sparkle positions in the order they are lit.
std::vector<GridPosition> sparkle_order();
// The logo's pieces in drawing order.
const std::vector<LogoPiece>& logo_pieces();
