// Where a phone finds the room, and the QR code that takes it there.
#pragma once

#include <string>
#include <vector>

namespace room {

// The address to show a phone for a server listening on listen: the host's
// first IPv4 address that is not loopback when it listens on all of them
// (0.0.0.0), else listen itself. 127.0.0.1 when the host has no other.
std::string shown_address(const std::string& listen);

// The QR code of text, a row a string, '#' a dark module, with a quiet zone of
// light modules around it; empty when the text does not fit a QR code.
std::vector<std::string> qr_rows(const std::string& text, int quiet_zone = 2);

}  // namespace room
