/*
 * Wraps the room's server for the terminal's machine. The constructor gives the server the
 * monotonic clock and three callbacks: each phone key is stamped with its seat, arrival time and
 * credit and handed to the machine's key_came hook, log lines go to the host's log, and seat
 * changes go to room_changed. start opens the listener and logs its address and code. seats opens
 * the lobby on its first call, and show sends each new screen to the phones as UTF-8 rows.
 */
#include "platform/terminal/terminal_room.h"

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/code_pages.h"
#include "platform/room/room_address.h"
#include "platform/room/room_rules.h"
#include "platform/room/room_texts.h"
#include "platform/texts.h"

std::int64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole microseconds: 3 s and 2,500 ns give 3,000,002.
    return ts.tv_sec * 1'000'000LL + ts.tv_nsec / 1000;
}

namespace {

// The host's log of the room: $XDG_STATE_HOME/quizwheel/room.log (else
// ~/.local/state/quizwheel/room.log), for what is refused and why. The game's
// screen is the players'; nothing of this goes there.
std::filesystem::path log_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    // XDG_STATE_HOME counts only as an absolute path. Without it or HOME there is no log path.
    if (state && state[0] == '/')
        folder = state;
    else if (home && home[0])
        folder = std::filesystem::path(home) / ".local/state";
    else
        return {};
    folder /= "quizwheel";
    std::error_code ec;
    // The error_code overload does not throw when the folder cannot be made. The path is returned
    // either way.
    std::filesystem::create_directories(folder, ec);
    return folder / "room.log";
}

}  // namespace

TerminalRoom::TerminalRoom(const RoomRequest& request, Hooks hooks)
    : request_(request),
      hooks_(std::move(hooks)),
      log_(log_path()),
      server_({request.listen, request.port, 0, false},
              {monotonic_us,
               [this](Keystroke key, int seat, std::int64_t credit_us) {
                   // The arrival time is read here, on the server's thread, when the key comes in.
                   hooks_.key_came({key, {seat, monotonic_us(), credit_us}});
               },
               [this](const std::string& line) { log(line); },
               [this] { hooks_.room_changed(); }}) {}

// The server is stopped before any member is destroyed, so its callbacks, which use this object,
// stop first.
TerminalRoom::~TerminalRoom() { server_.stop(); }

std::string TerminalRoom::start() {
    std::string error;
    if (!server_.start(error)) return error;
    log("room: open on " + request_.listen + ":" + std::to_string(server_.port()) + ", code " + server_.code());
    return {};
}

void TerminalRoom::log(const std::string& line) { log_.write(line, monotonic_us()); }

RoomSign TerminalRoom::sign() const {
    const std::string address = room::shown_address(request_.listen) + ":" + std::to_string(server_.port());
    const std::string url = "http://" + address + "/?code=" + server_.code();
    return {address, server_.code(), url, room::qr_rows(url)};
}

// The lobby asks first: the set is read by then, so names can be kept in its page.
std::vector<RoomSeat> TerminalRoom::seats(int code_page) {
    // Only the first call sets the page and texts and opens the seats. Later calls only read them.
    if (!lobby_open_) {
        server_.set_code_page(code_page);
        server_.set_page_texts(room_page_texts(), texts_language());  // the game's language is chosen by now
        server_.open_seats();
        lobby_open_ = true;
    }
    std::vector<RoomSeat> seats;
    for (const room::SeatView& seat : server_.seats())
        seats.push_back({seat.name, seat.phone, seat.connected, seat.phones, seat.away});
    return seats;
}

void TerminalRoom::new_code() {
    if (server_.new_code()) log("room: a new code, " + server_.code());
}

bool TerminalRoom::seat_at_host(const std::string& name, int code_page) {
    return server_.seat_at_host(room::name_utf8(name, code_page)).has_value();
}

bool TerminalRoom::active_phone_away() const { return server_.active_silence_us() >= room::away_after_us; }

void TerminalRoom::show(const Screen& s) {
    // shown_ makes the first screen go out even when its generation equals the initial 0.
    if (shown_ && s.generation == shown_generation_) return;
    shown_ = true;
    shown_generation_ = s.generation;
    room::Frame frame;
    frame.attributes.reserve(screen_rows * screen_cols);
    for (const auto& row : s.cells) {
        std::string text;
        for (const Cell& cell : row) {
            text += code_page_utf8(cell.page, cell.ch);
            // One attribute byte per cell, row after row, so cell (r, c) is at r * cols + c.
            frame.attributes += static_cast<char>(cell.attr);
        }
        frame.rows.push_back(std::move(text));
    }
    frame.cursor_row = s.cursor_row;
    frame.cursor_col = s.cursor_col;
    frame.cursor_shown = s.cursor_shown;
    server_.show(frame);
}
