// libFuzzer target: arbitrary bytes read as what a phone sends the room. The
// reader must never crash, read out of bounds or hang, and whatever it takes
// must be a message the room can act on as it stands: a code and a name short
// enough to check, a token well formed, a tap the game has a key for.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/room/room_message.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message = room::parse_message(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message) return 0;
    if (const auto* join = std::get_if<room::JoinMessage>(&*message)) {
        check(join->code.size() <= room::code_length + 2);
        check(join->name.size() <= 4 * room::max_name_chars);
        check(join->name.empty() != join->token.empty());
        check(join->token.empty() || room::is_token_text(join->token));
    } else if (const auto* tap = std::get_if<room::TapMessage>(&*message)) {
        check(room::tap_keystroke(tap->tap) != 0);
    }
    return 0;
}
