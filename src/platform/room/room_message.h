// What a phone sends, read from its JSON text. Anything that is not exactly
// one of these messages is refused whole: nothing of it is acted on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/room/room_rules.h"

namespace room {

// Takes a seat (a name), joins a seat's team (a name and the seat's number),
// or takes back the place a token holds.
struct JoinMessage {
    std::string code;
    std::string name;   // empty when the phone comes back with its token
    std::string token;  // empty on a first visit
    std::optional<int> team;
};
// Asks, with the code, for the seats a phone may join.
struct LookMessage {
    std::string code;
};
// A button pressed, for the wait the host last told the phone of.
struct TapMessage {
    Tap tap = Tap::go;
    std::uint32_t wait = 0;
};
// The answer to the host's ping of that number.
struct PongMessage {
    std::uint32_t ping = 0;
};

using Message = std::variant<JoinMessage, LookMessage, TapMessage, PongMessage>;

// nullopt for text that is not one of the messages above (bad JSON, an
// unknown type, a field missing or of the wrong kind, a code or a name too
// long to be one).
std::optional<Message> parse_message(std::string_view text);

}  // namespace room
