/*
 * Draws the current screen grid as one SVG text: for each cell, row by row, a filled rectangle in
 * its background colour, then its character as UTF-8 text in its foreground colour. The byte is
 * turned into a character through the cell's own code page.
 */
#include "svg_screen.h"

#include <cstdio>

#include "platform/code_pages.h"
#include "platform/screen/screen.h"

namespace {
const char* const palette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                 "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                 "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
constexpr int cell_w = 10;
constexpr int cell_h = 20;

std::string xml_escaped(const char* glyph) {
    std::string g = glyph;
    if (g == "&") return "&amp;";
    if (g == "<") return "&lt;";
    if (g == ">") return "&gt;";
    return g;
}
}  // namespace

std::string screen_svg() {
    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"16\">\n",
                  screen_cols * cell_w, screen_rows * cell_h);
    out += buf;
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_cols; ++c) {
            Cell cell = screen_get(r, c);
            std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>",
                          c * cell_w, r * cell_h, cell_w, cell_h, palette[(cell.attr >> 4) & 7]);
            out += buf;
            // Spaces, 0 and 0xFF get only the rectangle, with no text element.
            if (cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF) {
                std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" fill=\"%s\" textLength=\"%d\">",
                              c * cell_w, r * cell_h + 15, palette[cell.attr & 15], cell_w);
                out += buf + xml_escaped(code_page_utf8(cell.page, cell.ch)) + "</text>";
            }
        }
        out += "\n";
    }
    out += "</svg>\n";
    return out;
}
