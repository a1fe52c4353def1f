#include "scripted.h"

#include "platform/screen.h"

std::string screen_rows_trimmed(int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
        std::string row = screen_row_text(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
    }
    return out;
}
