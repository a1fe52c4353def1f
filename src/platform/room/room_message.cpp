/*
 * Turns a phone's JSON text into one of four message types. parse_message checks for an object
 * with a short string "type" and hands it to that type's reader. Each reader checks its fields
 * through string_field and number_field. A failure at any step gives nullopt, so a message is
 * accepted whole or not at all.
 */
#include "platform/room/room_message.h"

#include <nlohmann/json.hpp>

namespace room {
namespace {

using nlohmann::json;

// A name of six characters takes at most 24 bytes of UTF-8; a code is four.
constexpr std::size_t longest_name_bytes = 4 * max_name_chars;

// A missing optional field reads as "", but a missing required field is refused. A field that is
// not a string, or is longer than longest bytes, is refused either way.
std::optional<std::string> string_field(const json& j, const char* key, std::size_t longest, bool required) {
    const auto it = j.find(key);
    if (it == j.end()) return required ? std::nullopt : std::optional<std::string>(std::string());
    if (!it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() > longest) return std::nullopt;
    return text;
}

std::optional<std::uint32_t> number_field(const json& j, const char* key) {
    const auto it = j.find(key);
    // Only unsigned JSON integers pass, so negatives and fractions are refused. Values above
    // UINT32_MAX are refused too rather than cut short.
    if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<Message> join_of(const json& j) {
    // The code is only bounded by length here, at code_length + 2 bytes; its characters are not
    // checked.
    const auto code = string_field(j, "code", code_length + 2, true);
    const auto name = string_field(j, "name", longest_name_bytes, false);
    const auto token = string_field(j, "token", 2 * token_bytes, false);
    if (!code || !name || !token) return std::nullopt;
    // A join is either a new name or a return by token: both together or neither is refused.
    if (name->empty() == token->empty()) return std::nullopt;  // one or the other
    if (!token->empty() && !is_token_text(*token)) return std::nullopt;
    std::optional<int> team;
    if (j.contains("team")) {
        const auto seat = number_field(j, "team");
        // A team is joined with a name only, never with a token. Its number must be below
        // max_seats; a negative number already fails as not unsigned.
        if (!seat || *seat >= max_seats || !token->empty()) return std::nullopt;
        team = static_cast<int>(*seat);
    }
    return JoinMessage{*code, *name, *token, team};
}

std::optional<Message> look_of(const json& j) {
    const auto code = string_field(j, "code", code_length + 2, true);
    if (!code) return std::nullopt;
    return LookMessage{*code};
}

std::optional<Message> tap_of(const json& j) {
    const auto key = string_field(j, "key", 4, true);
    const auto wait = number_field(j, "wait");
    if (!key || !wait) return std::nullopt;
    const auto tap = tap_of_name(*key);
    if (!tap) return std::nullopt;
    return TapMessage{*tap, *wait};
}

std::optional<Message> pong_of(const json& j) {
    const auto ping = number_field(j, "ping");
    if (!ping) return std::nullopt;
    return PongMessage{*ping};
}

}  // namespace

std::optional<Message> parse_message(std::string_view text) {
    // With exceptions off, bad JSON becomes a discarded value instead of a thrown error.
    const json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto type = string_field(j, "type", 8, true);
    if (!type) return std::nullopt;
    if (*type == "join") return join_of(j);
    if (*type == "look") return look_of(j);
    if (*type == "tap") return tap_of(j);
    if (*type == "pong") return pong_of(j);
    // A valid object with any other type, or a type longer than 8 bytes, is refused.
    return std::nullopt;
}

}  // namespace room
