// The 80 x 25 screen grid drawn as an SVG picture, in the PC text-mode palette,
// each cell in the code page of its byte.
#pragma once

#include <string>

std::string screen_svg();
