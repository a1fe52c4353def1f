// A stand-in host for the phone page's tests: the room's server on loopback,
// told what to do by lines on standard input and telling what it hears on
// standard output, a line each, so a test drives the host's side exactly.
//
// In:  wait KIND SEAT    the host waits anew for KIND ("turn", "answer"...)
//      tell JSON         a message to every phone (a "screen" frame...)
//      seat NAME         a seat taken at the host's keyboard
//      close             the game starts: no new seats
//      silence           how long the active phone has been silent
//      texts JSON        the pages' words from now on: {"English": "translation"}
// Out: ready PORT CODE, tap SCAN CHAR SEAT CREDIT_US, log LINE, seats,
//      seat N (or seat none), silence US
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/room/room_server.h"

namespace {

std::mutex out_mutex;
void say(const std::string& line) {
    const std::lock_guard lock(out_mutex);
    std::cout << line << std::endl;
}

std::int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

InputKind kind_named(const std::string& name) {
    for (InputKind k : {InputKind::none, InputKind::any_key, InputKind::player_count, InputKind::name,
                        InputKind::yes_no, InputKind::turn, InputKind::answer, InputKind::after_miss})
        if (name == input_kind_name(k)) return k;
    return InputKind::none;
}

}  // namespace

int main() {
    room::ServerHooks hooks{steady_us,
                            [](Keystroke key, int seat, std::int64_t credit_us) {
                                say("tap " + std::to_string(key >> 8) + " " + std::to_string(key & 0xFF) + " " +
                                    std::to_string(seat) + " " + std::to_string(credit_us));
                            },
                            [](const std::string& line) { say("log " + line); },
                            [] { say("seats"); }};
    room::Server server({"127.0.0.1", 0, 0}, hooks);
    std::string error;
    if (!server.start(error)) {
        std::cerr << "room_host_probe: " << error << "\n";
        return 1;
    }
    say("ready " + std::to_string(server.port()) + " " + server.code());
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "wait") {
            std::string kind;
            int seat = -1;
            in >> kind >> seat;
            server.host_waits(kind_named(kind), seat);
        } else if (command == "tell") {
            server.tell_phones(line.substr(line.find(' ') + 1));
        } else if (command == "seat") {
            std::string name;
            in >> name;
            const auto seat = server.seat_at_host(name);
            say(seat ? "seat " + std::to_string(*seat) : "seat none");
        } else if (command == "close") {
            server.close_seats();
        } else if (command == "texts") {
            const auto texts = nlohmann::json::parse(line.substr(line.find(' ') + 1), nullptr, false);
            if (texts.is_object()) server.set_page_texts(texts.get<std::map<std::string, std::string>>());
        } else if (command == "silence") {
            say("silence " + std::to_string(server.active_silence_us()));
        }
    }
    server.stop();
    return 0;
}
