#include "platform/room/room_server.h"

#include <civetweb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/room/frame_guard.h"
#include "platform/room/room_message.h"
#include "platform/room/room_page.h"
#include "platform/room/room_screen_page.h"
#include "platform/room/room_rules.h"

namespace room {

using nlohmann::json;

namespace {

constexpr int max_seats = 4;
// The screen goes to the phones no more often than this; the last frame of a
// burst waits at most this long.
constexpr std::int64_t frame_gap_us = 20'000;

std::string base64(const std::string& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

struct Socket {
    std::string address;
    int seat = -1;
    bool watcher = false;  // a big screen: sees the game, sends nothing
    bool refused = false;  // over the limit: told so, then closed
    // The socket's handshake is sent: until then nothing else may be written
    // to it, or a message would come before (or inside) the answer.
    bool ready = false;
    bool hears() const { return ready && !refused; }
    RoundTrips trips;
    std::int64_t last_heard_us = 0;
};

struct Seat {
    std::string name;
    std::string token;  // empty for a seat taken at the host's keyboard
    const mg_connection* phone = nullptr;
    std::int64_t last_heard_us = 0;
};

}  // namespace

struct Server::State {
    ServerOptions options;
    ServerHooks hooks;
    mg_context* context = nullptr;
    std::string code;
    int port = 0;

    mutable std::mutex mutex;
    std::map<const mg_connection*, Socket> sockets;
    std::vector<Seat> seats;
    bool lobby = false;  // seats were opened, so a closed room is a game under way
    bool open = false;
    Wait wait;
    CodeGuard guard;
    std::string told;  // what the host last told the phones
    std::string frame;            // the last screen, as sent or to be sent
    bool frame_waiting = false;   // changed since it was last sent
    std::int64_t frame_sent_us = 0;

    std::thread pinger;
    std::condition_variable wake;
    bool stopping = false;

    // Callers hold the mutex.
    void send(const mg_connection* conn, const json& message) {
        const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
        mg_websocket_write(const_cast<mg_connection*>(conn), MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size());
    }
    void refuse(const mg_connection* conn, const std::string& address, const std::string& why) {
        send(conn, {{"type", "refused"}, {"reason", why}});
        hooks.log("room: refused " + address + ": " + why);
    }
    json wait_message() const {
        return {{"type", "wait"}, {"wait", wait.serial}, {"kind", input_kind_name(wait.kind)},
                {"active", wait.active_seat}};
    }
    void tell_everyone(const json& message) {
        for (const auto& [conn, socket] : sockets)
            if (socket.hears()) send(conn, message);
    }
    void send_text(const mg_connection* conn, const std::string& text) {
        mg_websocket_write(const_cast<mg_connection*>(conn), MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size());
    }
    void send_frame(std::int64_t now) {
        for (const auto& [conn, socket] : sockets)
            if (socket.hears()) send_text(conn, frame);
        frame_waiting = false;
        frame_sent_us = now;
    }
    void seated(const mg_connection* conn, Socket& socket, int seat) {
        Seat& s = seats[static_cast<std::size_t>(seat)];
        if (s.phone && s.phone != conn && sockets.contains(s.phone)) {
            sockets[s.phone].seat = -1;
            send(s.phone, {{"type", "refused"}, {"reason", "This seat was taken back on another phone."}});
        }
        s.phone = conn;
        s.last_heard_us = hooks.now_us();
        socket.seat = seat;
        send(conn, {{"type", "seated"}, {"seat", seat}, {"name", s.name}, {"token", s.token}});
        send(conn, wait_message());
        if (!told.empty()) send(conn, json::parse(told, nullptr, false));
        if (hooks.seats_changed) hooks.seats_changed();
    }

    void on_join(const mg_connection* conn, Socket& socket, const JoinMessage& join);
    void on_tap(const mg_connection* conn, Socket& socket, const TapMessage& tap);
    void on_text(const mg_connection* conn, std::string_view text);
    void ping_loop();
};

void Server::State::on_join(const mg_connection* conn, Socket& socket, const JoinMessage& join) {
    const std::int64_t now = hooks.now_us();
    const Admission admission = guard.admit(socket.address, now);
    if (admission != Admission::heard) return refuse(conn, socket.address, admission_text(admission));
    const auto typed = normalized_code(join.code);
    if (!typed || !same_token(*typed, code)) {
        guard.missed(socket.address, now);
        return refuse(conn, socket.address, "That is not this room's code.");
    }
    guard.matched(socket.address);
    if (!join.token.empty()) {
        for (std::size_t i = 0; i < seats.size(); ++i)
            if (!seats[i].token.empty() && same_token(seats[i].token, join.token))
                return seated(conn, socket, static_cast<int>(i));
        return refuse(conn, socket.address, "This phone's seat is not in this game.");
    }
    if (!open)
        return refuse(conn, socket.address,
                      lobby ? "The game has started: you may watch." : "The room is not open yet: try again in a moment.");
    const auto name = seat_name(join.name, options.code_page);
    if (!name) return refuse(conn, socket.address, "A name is 1 to 6 letters or digits.");
    for (const Seat& s : seats)
        if (same_name(s.name, *name, options.code_page))
            return refuse(conn, socket.address, "That name is taken.");
    if (seats.size() >= max_seats) return refuse(conn, socket.address, "The room is full: you may watch.");
    const std::string token = make_seat_token();
    if (token.empty()) return refuse(conn, socket.address, "The host cannot make a seat now.");
    seats.push_back({*name, token, nullptr, 0});
    seated(conn, socket, static_cast<int>(seats.size() - 1));
}

void Server::State::on_tap(const mg_connection* conn, Socket& socket, const TapMessage& tap) {
    const Verdict verdict = judge_tap(wait, socket.seat, tap.tap, tap.wait);
    if (verdict != Verdict::taken) return refuse(conn, socket.address, verdict_text(verdict));
    wait.tap_taken = true;
    hooks.tap(tap_keystroke(tap.tap), socket.seat, socket.trips.credit_us());
}

void Server::State::on_text(const mg_connection* conn, std::string_view text) {
    Socket& socket = sockets[conn];
    const std::int64_t now = hooks.now_us();
    socket.last_heard_us = now;
    if (socket.seat >= 0) seats[static_cast<std::size_t>(socket.seat)].last_heard_us = now;
    const auto message = parse_message(text);
    if (!message) return refuse(conn, socket.address, "The host did not understand that message.");
    if (const auto* join = std::get_if<JoinMessage>(&*message)) return on_join(conn, socket, *join);
    if (const auto* tap = std::get_if<TapMessage>(&*message)) return on_tap(conn, socket, *tap);
    socket.trips.pong(std::get<PongMessage>(*message).ping, now);
}

// Pings each phone every 2 s and sends the screen when it changed, at most
// once each 20 ms, sleeping to the next deadline in between.
void Server::State::ping_loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        const std::int64_t now = hooks.now_us();
        for (auto& [conn, socket] : sockets)
            if (socket.hears() && !socket.watcher && socket.trips.ping_due(now))
                send(conn, {{"type", "ping"}, {"ping", socket.trips.ping_sent(now)}});
        std::int64_t sleep_us = ping_interval_us / 4;
        if (frame_waiting) {
            const std::int64_t due = frame_sent_us + frame_gap_us;
            if (now >= due)
                send_frame(now);
            else
                sleep_us = std::min(sleep_us, due - now);
        }
        wake.wait_for(lock, std::chrono::microseconds(sleep_us));
    }
}

namespace {

using State = Server::State;
State& state_of(void* data) { return *static_cast<State*>(data); }

// The phone's page at /, the big screen's at /screen (where one is built in).
int serve_page(mg_connection* conn, void* data) {
    const mg_request_info* request = mg_get_request_info(conn);
    const bool get = std::strcmp(request->request_method, "GET") == 0;
    const std::string_view page = !get                                        ? std::string_view()
                                  : std::strcmp(request->local_uri, "/") == 0 ? phone_page()
                                  : std::strcmp(request->local_uri, "/screen") == 0 ? screen_page()
                                                                              : std::string_view();
    (void)data;
    if (page.empty()) {
        mg_send_http_error(conn, 404, "%s", "Not here.");
        return 404;
    }
    mg_printf(conn,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %zu\r\n"
              "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
              "connect-src 'self'\r\nConnection: close\r\n\r\n",
              page.size());
    mg_write(conn, page.data(), page.size());
    return 200;
}

// A socket is let in only from the room's own page: its Origin must be the
// address the phone asked for (a Host without a port means the room's port).
bool own_origin(const char* origin, const char* host, int port) {
    if (!origin || !host) return false;
    const std::string expected = std::string("http://") + host;
    const bool has_port = std::string_view(host).find(':') != std::string_view::npos;
    return origin == expected || (!has_port && origin == expected + ":" + std::to_string(port));
}

int let_in(const mg_connection* conn, State& state, bool watcher) {
    const mg_request_info* request = mg_get_request_info(conn);
    const char* origin = mg_get_header(conn, "Origin");
    if (!own_origin(origin, mg_get_header(conn, "Host"), state.port)) {
        state.hooks.log(std::string("room: refused ") + request->remote_addr + ": a page from elsewhere (" +
                        (origin ? origin : "no origin") + ")");
        return 1;
    }
    const std::lock_guard lock(state.mutex);
    int open = 0;
    for (const auto& [c, socket] : state.sockets) open += socket.refused ? 0 : 1;
    Socket& socket = state.sockets[conn];
    socket.address = request->remote_addr;
    socket.refused = !socket_fits(open);
    socket.watcher = watcher;
    return 0;
}

int on_connect(const mg_connection* conn, void* data) { return let_in(conn, state_of(data), false); }
int on_connect_watcher(const mg_connection* conn, void* data) { return let_in(conn, state_of(data), true); }

void on_ready(mg_connection* conn, void* data) {
    guard_this_thread(true);  // this thread now reads what the socket sends
    State& state = state_of(data);
    const std::lock_guard lock(state.mutex);
    const auto it = state.sockets.find(conn);
    if (it == state.sockets.end()) return;
    it->second.ready = true;
    if (it->second.refused) {
        state.refuse(conn, it->second.address, "The room has as many phones as it takes.");
        mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, "", 0);
        return;
    }
    state.send(conn, state.wait_message());
    if (!state.frame.empty()) state.send_text(conn, state.frame);
}

int on_data(mg_connection* conn, int flags, char* bytes, std::size_t size, void* data) {
    State& state = state_of(data);
    const int opcode = flags & 0x0F;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
    if (opcode == MG_WEBSOCKET_OPCODE_PING || opcode == MG_WEBSOCKET_OPCODE_PONG) return 1;
    const std::lock_guard lock(state.mutex);
    Socket& socket = state.sockets[conn];
    if (socket.refused) return 0;
    if (!frame_fits(size)) {
        state.refuse(conn, socket.address, "That message is too long.");
        return 0;
    }
    if (socket.watcher) {
        state.refuse(conn, socket.address, "This screen only watches.");
        return 1;
    }
    if (opcode != MG_WEBSOCKET_OPCODE_TEXT || !(flags & 0x80)) {
        state.refuse(conn, socket.address, "The host reads whole text messages only.");
        return 0;
    }
    state.on_text(conn, std::string_view(bytes, size));
    return 1;
}

void on_close(const mg_connection* conn, void* data) {
    State& state = state_of(data);
    guard_this_thread(false);
    const std::size_t refused = refused_on_this_thread();
    bool seat_left = false;
    {
        const std::lock_guard lock(state.mutex);
        const auto it = state.sockets.find(conn);
        if (refused && it != state.sockets.end())
            state.refuse(conn, it->second.address,
                         "That message is too long (" + std::to_string(refused) + " bytes claimed).");
        for (Seat& s : state.seats)
            if (s.phone == conn) {
                s.phone = nullptr;
                seat_left = true;
            }
        state.sockets.erase(conn);
    }
    if (seat_left && state.hooks.seats_changed) state.hooks.seats_changed();
}

}  // namespace

Server::Server(ServerOptions options, ServerHooks hooks) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->hooks = std::move(hooks);
    state_->open = state_->lobby = state_->options.seats_at_start;
}

Server::~Server() { stop(); }

bool Server::start(std::string& error) {
    State& s = *state_;
    s.code = make_join_code();
    if (s.code.empty()) {
        error = "the system's random source gave nothing";
        return false;
    }
    mg_init_library(0);
    const std::string ports = s.options.listen + ":" + std::to_string(s.options.port);
    // Each socket holds a thread of the server: the most phones, and a few
    // more for the page and for the ones refused.
    const char* settings[] = {"listening_ports", ports.c_str(), "num_threads", "20", "request_timeout_ms", "10000",
                              "enable_keep_alive", "no", nullptr};
    mg_callbacks callbacks{};
    s.context = mg_start(&callbacks, &s, settings);
    if (!s.context) {
        error = "cannot listen on " + ports + " (the port is in use, or the address is not this computer's)";
        mg_exit_library();
        return false;
    }
    mg_server_port listening{};
    if (mg_get_server_ports(s.context, 1, &listening) > 0) s.port = listening.port;
    mg_set_request_handler(s.context, "/", serve_page, &s);
    mg_set_websocket_handler(s.context, "/socket", on_connect, on_ready, on_data, on_close, &s);
    mg_set_websocket_handler(s.context, "/screen/socket", on_connect_watcher, on_ready, on_data, on_close, &s);
    s.stopping = false;
    s.pinger = std::thread([&s] { s.ping_loop(); });
    return true;
}

void Server::stop() {
    State& s = *state_;
    if (!s.context) return;
    {
        const std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    s.pinger.join();
    mg_stop(s.context);
    s.context = nullptr;
    mg_exit_library();
}

int Server::port() const { return state_->port; }
const std::string& Server::code() const { return state_->code; }

std::string Server::join_url(const std::string& address) const {
    return "http://" + address + ":" + std::to_string(state_->port) + "/?code=" + state_->code;
}

std::optional<int> Server::seat_at_host(const std::string& typed_name) {
    State& s = *state_;
    const std::lock_guard lock(s.mutex);
    const auto name = seat_name(typed_name, s.options.code_page);
    if (!name || !s.open || s.seats.size() >= max_seats) return std::nullopt;
    for (const Seat& seat : s.seats)
        if (same_name(seat.name, *name, s.options.code_page)) return std::nullopt;
    s.seats.push_back({*name, {}, nullptr, 0});
    return static_cast<int>(s.seats.size() - 1);
}

std::vector<SeatView> Server::seats() const {
    const std::lock_guard lock(state_->mutex);
    std::vector<SeatView> views;
    for (const Seat& s : state_->seats) views.push_back({s.name, !s.token.empty(), s.phone != nullptr});
    return views;
}

void Server::open_seats() {
    const std::lock_guard lock(state_->mutex);
    state_->open = state_->lobby = true;
}

void Server::close_seats() {
    const std::lock_guard lock(state_->mutex);
    state_->open = false;
}

void Server::set_code_page(int page) {
    const std::lock_guard lock(state_->mutex);
    state_->options.code_page = page;
}

void Server::host_waits(InputKind kind, int active_seat) {
    State& s = *state_;
    const std::lock_guard lock(s.mutex);
    if (kind != InputKind::none) ++s.wait.serial;
    s.wait.kind = kind;
    s.wait.active_seat = active_seat;
    s.wait.tap_taken = false;
    s.tell_everyone(s.wait_message());
}

std::int64_t Server::active_silence_us() const {
    State& s = *state_;
    const std::lock_guard lock(s.mutex);
    const int active = s.wait.active_seat;
    if (active < 0 || active >= static_cast<int>(s.seats.size())) return 0;
    const Seat& seat = s.seats[static_cast<std::size_t>(active)];
    if (seat.token.empty()) return 0;
    return s.hooks.now_us() - seat.last_heard_us;
}

void Server::tell_phones(const std::string& json_object_text) {
    State& s = *state_;
    const std::lock_guard lock(s.mutex);
    const json message = json::parse(json_object_text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    s.told = message.dump();
    s.tell_everyone(message);
}

}  // namespace room

namespace room {

void Server::show(const Frame& frame) {
    json rows = json::array();
    for (const std::string& row : frame.rows) rows.push_back(row);
    const json message = {{"type", "screen"},
                          {"rows", rows},
                          {"attrs", base64(frame.attributes)},
                          {"cursor", {{"row", frame.cursor_row}, {"col", frame.cursor_col}, {"shown", frame.cursor_shown}}}};
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    State& s = *state_;
    {
        const std::lock_guard lock(s.mutex);
        if (text == s.frame) return;
        s.frame = std::move(text);
        s.frame_waiting = true;
    }
    s.wake.notify_all();
}

}  // namespace room
