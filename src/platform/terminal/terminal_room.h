// The room as the terminal's machine serves it: the server, whose phones'
// keys go straight into the machine's key queue, the screen shown to them,
// and the host's log of what the room refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/room/room_log.h"
#include "platform/room/room_server.h"
#include "platform/screen/screen.h"

class TerminalRoom {
public:
    // Called from the server's thread: key_came with each key a phone sent
    // (its source filled in), room_changed when a seat is taken or its phone
    // goes or comes back. Each hands the word on and returns.
    struct Hooks {
        std::function<void(const QueuedKey& key)> key_came;
        std::function<void()> room_changed;
    };
    TerminalRoom(const RoomRequest& request, Hooks hooks);
    ~TerminalRoom();
    // Listens; an empty string, or why it cannot.
    std::string start();

    RoomSign sign() const;
    // The seats; the first call opens them to phones, names in code_page.
    std::vector<RoomSeat> seats(int code_page);
    bool seat_at_host(const std::string& name, int code_page);
    void close_seats() { server_.close_seats(); }
    void free_seat(int seat) { server_.free_seat(seat); }
    void drop_away_phones() { server_.drop_away_phones(); }
    bool codes_guessed() const { return server_.codes_guessed(); }
    void new_code();
    void host_waits(InputKind kind, int seat) { server_.host_waits(kind, seat); }
    bool active_phone_away() const;
    // Shows the phones the screen, when it changed since last shown.
    void show(const Screen& s);

private:
    void log(const std::string& line);

    RoomRequest request_;
    Hooks hooks_;
    std::uint64_t shown_generation_ = 0;
    bool shown_ = false;
    bool lobby_open_ = false;
    room::RoomLog log_;
    room::Server server_;
};

// The monotonic clock the machine and the room share.
std::int64_t monotonic_us();
