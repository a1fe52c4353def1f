#include "platform/room/room_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "platform/room/room_message.h"
#include "platform/room/room_page.h"
#include "platform/room/room_rules.h"
#include "platform/room/room_screen_page.h"
#include "platform/texts.h"

// The server runs on one thread of its own, every socket asynchronous on one
// io_context. The game's thread only changes the room's state under the
// mutex and posts what must be sent; nothing that writes to a socket ever
// runs under the mutex, and no socket can make the game wait.

namespace room {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Text = std::shared_ptr<const std::string>;

namespace {

// The screen goes to the phones no more often than this; the last frame of a
// burst waits at most this long.
constexpr std::int64_t frame_gap_us = 20'000;
// A request must arrive whole within this; a socket must join within the
// other (a big screen never joins); a socket whose write makes no progress
// for the third is closed: it has stopped reading.
constexpr auto request_deadline = std::chrono::seconds(5);
constexpr std::int64_t join_deadline_us = 10'000'000;
constexpr std::int64_t stalled_write_us = 10'000'000;
constexpr std::int64_t closing_wait_us = 5'000'000;
// How often the server looks at its sockets' deadlines and pings.
constexpr auto tick = std::chrono::milliseconds(500);
// Messages other than the screen waiting for one socket; a socket that lets
// more pile up is not reading and is closed.
constexpr std::size_t max_queued = 64;
constexpr std::size_t max_header_bytes = 8 * 1024;
// After the system runs out of descriptors (or memory) for a new connection,
// the acceptor waits before it tries again, longer each time up to the
// second: the waiting connection stays ready to accept, so trying at once
// would spin.
constexpr auto first_accept_pause = std::chrono::milliseconds(100);
constexpr auto last_accept_pause = std::chrono::milliseconds(1000);
// What the system holds for one socket's writes: a few screens, so that a
// socket that stops reading soon holds a write in flight (and is dropped)
// rather than a few megabytes of old screens.
constexpr int send_buffer_bytes = 64 * 1024;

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

Text text_of(const json& message) {
    return std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

Text refusal_text(const std::string& why) { return text_of({{"type", "refused"}, {"reason", why}}); }

// Whether an accept failed for want of the system's resources, which only
// time (sockets closing) brings back.
bool out_of_resources(const beast::error_code& ec) {
    using boost::system::errc::errc_t;
    for (const errc_t e : {errc_t::too_many_files_open, errc_t::too_many_files_open_in_system,
                           errc_t::no_buffer_space, errc_t::not_enough_memory})
        if (ec == boost::system::errc::make_error_condition(e)) return true;
    return false;
}

// Messages for sockets other than the sender, by their numbers.
using Notes = std::vector<std::pair<std::uint64_t, Text>>;

// What the room decided about one message, done once the mutex is let go.
struct Outcome {
    std::vector<Text> replies;
    std::vector<std::string> log;
    std::optional<Keystroke> tap;
    int tap_seat = -1;
    std::int64_t credit_us = 0;
    Notes notes;                 // to other sockets: a team's answer, a place taken back
    std::vector<std::uint64_t> let_go;  // sockets closed once told why (a place taken back)
    Text seats;                  // the seats anew, for everyone, when they changed
    bool seats_changed = false;
    bool host_told = false;      // the host's lobby has news: the wrong codes' burst was spent
    bool joined = false;         // the sender asked for a seat
    bool admitted = false;       // the sender gave the room's code (or holds a place)
};

class Session;
class Request;

}  // namespace

struct Server::State {
    ServerOptions options;
    ServerHooks hooks;
    std::string code;
    int port = 0;

    // The room, shared by the game's thread and the server's.
    mutable std::mutex mutex;
    Roster roster;
    bool guessed = false;  // the room's burst of wrong codes was spent since the code was drawn
    bool guessed_news = false;  // ... and the host's lobby has not been woken for it
    bool lobby = false;  // seats were opened, so a closed room is a game under way
    bool open = false;
    Wait wait;
    CodeGuard guard;
    Text told;                  // what the host last told the phones
    Text frame;                 // the last screen, as sent or to be sent
    Text page_texts;            // the pages' words in the host's language; none in English
    std::map<std::string, std::string> page_words;  // the same, for the server's own replies
    bool frame_waiting = false; // changed since it was last sent
    std::int64_t frame_sent_us = 0;

    // The server's thread alone.
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> ticker;
    std::optional<asio::steady_timer> frame_timer;
    std::optional<asio::steady_timer> accept_timer;
    std::chrono::milliseconds accept_pause{0};  // the wait after the last failure for want of descriptors
    std::map<std::uint64_t, std::shared_ptr<Session>> sockets;
    // Connections still sending their request.
    struct Pending {
        std::string address;
        std::int64_t since_us = 0;
        std::weak_ptr<Request> request;
    };
    std::map<std::uint64_t, Pending> requests;
    std::uint64_t next_id = 1;
    std::thread thread;
    bool running = false;

    void log(const std::string& line) {
        if (hooks.log) hooks.log(line);
    }
    json wait_message() const {
        return {{"type", "wait"}, {"wait", wait.serial}, {"kind", input_kind_name(wait.kind)},
                {"active", wait.active_seat}};
    }
    void refuse(Outcome& out, const std::string& address, const std::string& why) const {
        out.replies.push_back(text_of({{"type", "refused"}, {"reason", why}}));
        out.log.push_back("room: refused " + address + ": " + why);
    }
    // Callers hold the mutex.
    void seated(Outcome& out, Place place);
    Text seated_text(Place place) const;
    Text seats_text() const;
    // After seats moved: each phone that holds one hears where it is now.
    void renumbered(Notes& notes) const;
    // Why a code typed from this address is not let in (empty when it is the
    // room's and the guard against guessed codes lets it be looked at); a
    // miss is counted.
    std::string code_refusal(const std::string& address, std::string_view typed);
    // The same, for the server's thread, which does not hold the mutex.
    std::string code_heard(const std::string& address, std::string_view typed);
    // A text of the pages in the host's language, for the server's thread.
    std::string page_word(const char* english) const {
        const std::lock_guard lock(mutex);
        const auto found = page_words.find(english);
        return found == page_words.end() ? english : found->second;
    }
    void join(Outcome& out, std::uint64_t id, const std::string& address, const JoinMessage& join);
    Outcome heard(std::uint64_t id, const std::string& address, RoundTrips& trips, std::string_view text);
    void tapped(Outcome& out, std::uint64_t id, const std::string& address, RoundTrips& trips, const TapMessage& tap);

    // The server's thread.
    void accept();
    void accept_later(const beast::error_code& why);
    void let_in(const std::shared_ptr<Request>& request);
    void on_tick();
    void send_frame_when_due();
    void to_everyone(const Text& text);
    void to_sockets(const Notes& notes);
    void apply(Session& from, Outcome out);
    void let_go(std::uint64_t id);
    void shut();
};

namespace {

using State = Server::State;

// One WebSocket: a phone's (/socket) or a big screen's (/screen/socket).
// At most one write in flight; behind it the messages still to go and the
// newest screen, which replaces one not yet sent.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(State& state, std::uint64_t id, beast::tcp_stream&& stream, std::string address, bool watcher)
        : state_(state), id_(id), ws_(std::move(stream)), address_(std::move(address)), watcher_(watcher) {}

    std::uint64_t id() const { return id_; }
    const std::string& address() const { return address_; }
    bool watcher() const { return watcher_; }
    bool refused() const { return !refusal_.empty(); }
    bool closing() const { return closed_; }
    std::int64_t opened_us() const { return opened_us_; }
    // Whether what the host tells everyone goes to this socket: the screen
    // shows the code, so only to those who gave it.
    bool hears() const { return ready_ && !refused() && (admitted || watcher_); }
    bool joined = false;    // it has sent a join, heard or not
    bool admitted = false;  // it gave the room's code, or holds a place
    RoundTrips trips;

    // refusal: why the room takes no more sockets like it (empty: it does).
    void start(http::request<http::empty_body> request, std::string refusal) {
        refusal_ = std::move(refusal);
        beast::get_lowest_layer(ws_).expires_never();  // the WebSocket's own timeouts from here
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = request_deadline;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.read_message_max(max_frame_bytes);
        ws_.auto_fragment(false);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
        opened_us_ = state_.hooks.now_us();
    }

    // A message for this socket alone.
    void push(Text text) {
        if (!ready_ || closed_) return;
        if (queue_.size() >= max_queued) return close_now("it stopped reading");
        queue_.push_back(std::move(text));
        pump();
    }
    void push_frame(Text frame) {
        if (!hears()) return;
        frame_ = std::move(frame);
        pump();
    }
    // The server's look every tick: a socket that stopped reading, or never
    // joined, is let go.
    void look(std::int64_t now) {
        if (closed_) return;
        // Once the WebSocket fails or closes it waits for the other side to
        // close too; a peer that never does is not waited for long.
        if (ready_ && !ws_.is_open()) {
            if (!closing_since_us_) closing_since_us_ = now;
            if (now - *closing_since_us_ >= closing_wait_us) return close_now("it did not close");
            return;
        }
        if (writing_ && now - write_started_us_ >= stalled_write_us) return close_now("it stopped reading");
        if (ready_ && !watcher_ && !joined && now - opened_us_ >= join_deadline_us)
            return close_now("it did not join in time");
        if (hears() && !watcher_ && trips.ping_due(now))
            push(text_of({{"type", "ping"}, {"ping", trips.ping_sent(now)}}));
    }
    // Closes once what is queued for it is sent.
    void close_when_sent() {
        close_after_ = true;
        pump();
    }
    // why: for the log (empty: the caller writes the log).
    void close_now(const std::string& why) {
        if (closed_) return;
        closed_ = true;
        if (!why.empty()) state_.log("room: closed " + address_ + ": " + why);
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
    }

private:
    void on_accept(beast::error_code ec) {
        if (ec) return end();
        ready_ = true;
        Text wait, frame, texts;
        {
            const std::lock_guard lock(state_.mutex);
            wait = text_of(state_.wait_message());
            frame = state_.frame;
            texts = state_.page_texts;
        }
        if (texts) push(std::move(texts));  // before a refusal too: the page says it in the host's language
        if (refused()) {
            Outcome out;
            state_.refuse(out, address_, refusal_);
            close_after_ = true;
            state_.apply(*this, std::move(out));
        } else {
            push(std::move(wait));
            if (frame) push_frame(std::move(frame));  // a big screen's, which gave the code
        }
        read();
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                state_.log("room: refused " + address_ + ": That message is too long.");
            else if (ec.category() == websocket::make_error_code(websocket::error::closed).category() &&
                     ec != websocket::error::closed)
                state_.log("room: refused " + address_ + ": a frame WebSockets forbid (" + ec.message() + ")");
            return end();
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        if (refused()) return read();
        if (!ws_.got_text()) {
            Outcome out;
            state_.refuse(out, address_, N_("The host reads whole text messages only."));
            close_after_ = true;
            state_.apply(*this, std::move(out));
            return read();
        }
        if (watcher_) {
            Outcome out;
            state_.refuse(out, address_, N_("This screen only watches."));
            state_.apply(*this, std::move(out));
            return read();
        }
        state_.apply(*this, state_.heard(id_, address_, trips, text));
        read();
    }

    void pump() {
        if (writing_ || closed_) return;
        Text next;
        if (!queue_.empty()) {
            next = std::move(queue_.front());
            queue_.pop_front();
        } else if (frame_) {
            next = std::move(frame_);
        } else {
            if (close_after_) close_politely();
            return;
        }
        writing_ = true;
        write_started_us_ = state_.hooks.now_us();
        ws_.text(true);
        ws_.async_write(asio::buffer(*next), [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return self->end();
            self->pump();
        });
    }

    void close_politely() {
        if (closed_) return;
        closed_ = true;
        ws_.async_close(websocket::close_code::policy_error,
                        [self = shared_from_this()](beast::error_code) { self->end(); });
    }

    // The socket is gone: the room forgets it (once).
    void end() {
        if (ended_) return;
        ended_ = true;
        closed_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        state_.let_go(id_);
    }

    State& state_;
    std::uint64_t id_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string address_;
    bool watcher_;
    bool ready_ = false;        // the handshake is answered: messages may follow it
    std::string refusal_;       // over a limit: told so, then closed
    bool close_after_ = false;  // closes once what is queued is sent
    bool closed_ = false;
    bool ended_ = false;
    bool writing_ = false;
    std::int64_t write_started_us_ = 0;
    std::int64_t opened_us_ = 0;
    std::optional<std::int64_t> closing_since_us_;
    std::deque<Text> queue_;
    Text frame_;
    beast::flat_buffer buffer_;
};

// A request must name the room as it was reached: the address the
// connection came to and the room's port (which a browser leaves out for 80).
// A page under another name (DNS rebinding) is not this room's.
bool own_host(std::string_view host, const std::string& local_address, int port) {
    const std::string named = local_address + ":" + std::to_string(port);
    return host == named || (port == 80 && host == local_address);
}

// The code=... of a request's query, as typed (empty when none).
std::string_view code_in(std::string_view target) {
    const std::size_t query = target.find('?');
    if (query == std::string_view::npos) return {};
    std::string_view rest = target.substr(query + 1);
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find('&'));
        if (pair.starts_with("code=")) return pair.substr(5);
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    }
    return {};
}

// One HTTP request: the phone's page at /, the big screen's at /screen (where
// one is built in), or the upgrade to a socket. The request must come whole
// within its deadline.
class Request : public std::enable_shared_from_this<Request> {
public:
    Request(State& state, tcp::socket&& socket, std::uint64_t id) : state_(state), id_(id), stream_(std::move(socket)) {
        beast::error_code ignored;
        address_ = stream_.socket().remote_endpoint(ignored).address().to_string();
        local_address_ = stream_.socket().local_endpoint(ignored).address().to_string();
    }

    std::uint64_t id() const { return id_; }
    const std::string& address() const { return address_; }
    // Closed to make room for a newer one: its read ends.
    void cut() { stream_.close(); }

    void start() {
        parser_.header_limit(max_header_bytes);
        stream_.expires_after(request_deadline);
        http::async_read(stream_, buffer_, parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

private:
    void on_read(beast::error_code ec) {
        state_.requests.erase(id_);
        if (ec) return;  // a request that never came whole: the socket just closes
        auto request = parser_.release();
        const std::string_view host = request[http::field::host];
        if (!own_host(host, local_address_, state_.port)) {
            state_.log("room: refused " + address_ + ": a Host that is not this room's (" + std::string(host) + ")");
            return refuse_request();
        }
        const std::string_view target = request.target();
        const std::string_view path = target.substr(0, target.find('?'));
        // The big screen shows the lobby's code: it is for those who have it.
        if (path == "/screen" || path == "/screen/socket")
            if (const std::string why = state_.code_heard(address_, code_in(target)); !why.empty())
                return refuse_request(why.c_str());
        if (websocket::is_upgrade(request) && (path == "/socket" || path == "/screen/socket"))
            return upgrade(std::move(request), path == "/screen/socket");
        serve(request.method() == http::verb::get ? page_at(path) : std::string_view());
    }

    static std::string_view page_at(std::string_view path) {
        if (path == "/") return phone_page();
        if (path == "/screen") return screen_page();
        return {};
    }

    void serve(std::string_view page) {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(11);
        response->keep_alive(false);
        if (page.empty()) {
            response->result(http::status::not_found);
            response->set(http::field::content_type, "text/plain; charset=utf-8");
            response->body() = state_.page_word(N_("Not here."));
        } else {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/html; charset=utf-8");
            response->set(http::field::cache_control, "no-store");
            response->set("X-Content-Type-Options", "nosniff");
            response->set("Content-Security-Policy",
                          "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                          "connect-src 'self'");
            response->body() = std::string(page);
        }
        respond(response);
    }

    void respond(const std::shared_ptr<http::response<http::string_body>>& response) {
        response->prepare_payload();
        stream_.expires_after(request_deadline);
        http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    // why: in English, as marked; said in the host's language.
    void refuse_request(const char* why = N_("Not from here.")) {
        auto response = std::make_shared<http::response<http::string_body>>(http::status::forbidden, 11);
        response->keep_alive(false);
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->body() = state_.page_word(why);
        respond(response);
    }

    void upgrade(http::request<http::empty_body> request, bool watcher) {
        const std::string_view origin = request[http::field::origin];
        // A socket is let in only from the room's own page.
        if (origin != "http://" + std::string(request[http::field::host])) {
            state_.log("room: refused " + address_ + ": a page from elsewhere (" +
                       (origin.empty() ? std::string("no origin") : std::string(origin)) + ")");
            return refuse_request();
        }
        std::vector<Waiting> unseated;
        int screens = 0;
        {
            const std::lock_guard lock(state_.mutex);
            for (const auto& [id, socket] : state_.sockets) {
                if (socket->refused() || socket->closing()) continue;
                screens += socket->watcher();
                if (state_.roster.place_of(id).seat >= 0) continue;
                unseated.push_back({id, socket->address(), socket->opened_us(), socket->admitted || socket->watcher()});
            }
        }
        const Entry entry = make_room_for(unseated, address_, socket_places);
        std::string refusal;
        if (!entry.let_in)
            refusal = N_("The room has as many phones as it takes.");
        else if (watcher && screens >= max_screens)
            refusal = N_("The room has as many big screens as it takes.");
        else if (entry.close_first) {
            state_.sockets.at(entry.close_first)->close_now({});
            state_.log("room: closed the socket without a seat that waited longest on the busiest address, to let a new one in");
        }
        const std::uint64_t id = state_.next_id++;
        auto session = std::make_shared<Session>(state_, id, std::move(stream_), address_, watcher);
        state_.sockets[id] = session;
        session->start(std::move(request), std::move(refusal));
    }

    State& state_;
    std::uint64_t id_;
    beast::tcp_stream stream_;
    std::string address_;
    std::string local_address_;  // the address the connection came to
    beast::flat_buffer buffer_;
    http::request_parser<http::empty_body> parser_;
};

}  // namespace

Text Server::State::seated_text(Place place) const {
    const TeamSeat& seat = roster.seats()[static_cast<std::size_t>(place.seat)];
    const Member& member = seat.members[static_cast<std::size_t>(place.member)];
    return text_of({{"type", "seated"},
                    {"seat", place.seat},
                    {"name", name_utf8(seat.name, options.code_page)},
                    {"member", name_utf8(member.name, options.code_page)},
                    {"token", member.token}});
}

Text Server::State::seats_text() const {
    json list = json::array();
    const auto& all = roster.seats();
    for (std::size_t i = 0; i < all.size(); ++i)
        list.push_back({{"seat", i},
                        {"name", name_utf8(all[i].name, options.code_page)},
                        {"phones", all[i].members.size()}});
    return text_of({{"type", "seats"}, {"seats", list}, {"open", open}});
}

void Server::State::renumbered(Notes& notes) const {
    const auto& all = roster.seats();
    for (std::size_t s = 0; s < all.size(); ++s)
        for (std::size_t m = 0; m < all[s].members.size(); ++m)
            if (all[s].members[m].socket)
                notes.emplace_back(all[s].members[m].socket,
                                   seated_text({static_cast<int>(s), static_cast<int>(m)}));
}

void Server::State::seated(Outcome& out, Place place) {
    out.admitted = true;
    out.seats_changed = true;
    out.replies.push_back(seated_text(place));
    out.replies.push_back(text_of(wait_message()));
    if (told) out.replies.push_back(told);
}

std::string Server::State::code_refusal(const std::string& address, std::string_view typed) {
    const std::int64_t now = hooks.now_us();
    const Admission admission = guard.admit(address, now);
    if (admission != Admission::heard) return admission_text(admission);
    const auto normal = normalized_code(typed);
    if (!normal || !same_token(*normal, code)) {
        guard.missed(address, now);
        if (!guessed && guard.room_spent(now)) guessed = guessed_news = true;
        return N_("That is not this room's code.");
    }
    guard.matched(address);
    return {};
}

std::string Server::State::code_heard(const std::string& address, std::string_view typed) {
    std::string why;
    bool news = false;
    {
        const std::lock_guard lock(mutex);
        why = code_refusal(address, typed);
        news = std::exchange(guessed_news, false);
    }
    if (news && hooks.seats_changed) hooks.seats_changed();  // the lobby says so at once
    if (!why.empty()) log("room: refused " + address + ": " + why);
    return why;
}

void Server::State::join(Outcome& out, std::uint64_t id, const std::string& address, const JoinMessage& join) {
    const std::int64_t now = hooks.now_us();
    out.joined = true;
    // A token is a secret of its own, so a phone keeps its place when the host
    // draws a new code.
    if (!join.token.empty()) {
        std::uint64_t displaced = 0;
        const auto place = roster.take_back(join.token, id, now, displaced);
        if (!place) return refuse(out, address, N_("This phone's seat is not in this game."));
        // The socket that held it closes, so that it keeps no place it cannot use.
        if (displaced) {
            out.notes.emplace_back(displaced, refusal_text(N_("This seat was taken back on another phone.")));
            out.let_go.push_back(displaced);
        }
        return seated(out, *place);
    }
    if (const std::string why = code_refusal(address, join.code); !why.empty()) return refuse(out, address, why);
    out.admitted = true;
    if (roster.place_of(id).seat >= 0) return refuse(out, address, N_("This phone holds a seat already."));
    // A late phone may still join a team; a new seat only while the lobby is open.
    if (!open && !(join.team && lobby))
        return refuse(out, address,
                      lobby ? N_("The game has started: you may watch.") : N_("The room is not open yet: try again in a moment."));
    const auto name = seat_name(join.name, options.code_page);
    if (!name) return refuse(out, address, N_("A name is 1 to 6 letters or digits."));
    const std::string token = make_seat_token();
    if (token.empty()) return refuse(out, address, N_("The host cannot make a seat now."));
    const JoinVerdict verdict =
        join.team ? roster.join_seat(*join.team, *name, token, id, now) : roster.add_seat(*name, token, id, now);
    if (verdict != JoinVerdict::seated) return refuse(out, address, join_verdict_text(verdict));
    seated(out, roster.place_of(id));
}

void Server::State::tapped(Outcome& out, std::uint64_t id, const std::string& address, RoundTrips& trips,
                           const TapMessage& tap) {
    const Place place = roster.place_of(id);
    const Verdict verdict = judge_tap(wait, place.seat, tap.tap, tap.wait);
    if (verdict != Verdict::taken) return refuse(out, address, verdict_text(verdict));
    wait.tap_taken = true;
    out.tap = tap_keystroke(tap.tap);
    out.tap_seat = place.seat;
    out.credit_us = trips.credit_us();
    // The team's other phones see who answered what; their buttons are spent.
    const TeamSeat& seat = roster.seats()[static_cast<std::size_t>(place.seat)];
    const Text answered = text_of({{"type", "answered"},
                                   {"seat", place.seat},
                                   {"by", name_utf8(seat.members[static_cast<std::size_t>(place.member)].name,
                                                    options.code_page)},
                                   {"key", tap_name(tap.tap)},
                                   {"wait", tap.wait}});
    for (const Member& m : seat.members)
        if (m.socket && m.socket != id) out.notes.emplace_back(m.socket, answered);
}

Outcome Server::State::heard(std::uint64_t id, const std::string& address, RoundTrips& trips, std::string_view text) {
    Outcome out;
    const std::lock_guard lock(mutex);
    roster.heard(id, hooks.now_us());
    const auto message = parse_message(text);
    if (!message) {
        refuse(out, address, N_("The host did not understand that message."));
    } else if (const auto* j = std::get_if<JoinMessage>(&*message)) {
        join(out, id, address, *j);
    } else if (const auto* look = std::get_if<LookMessage>(&*message)) {
        if (const std::string why = code_refusal(address, look->code); !why.empty()) {
            refuse(out, address, why);
        } else {
            out.admitted = true;
            out.replies.push_back(seats_text());
        }
    } else if (const auto* tap = std::get_if<TapMessage>(&*message)) {
        tapped(out, id, address, trips, *tap);
    } else {
        trips.pong(std::get<PongMessage>(*message).ping, hooks.now_us());
    }
    if (out.seats_changed) out.seats = seats_text();
    out.host_told = std::exchange(guessed_news, false);
    return out;
}

// What a message made the room do, done outside the mutex: the replies, the
// host's log, the tap handed to the host, the word to the other phones.
void Server::State::apply(Session& from, Outcome out) {
    from.joined = from.joined || out.joined;
    if (out.admitted && !from.admitted) {
        from.admitted = true;
        Text screen;
        {
            const std::lock_guard lock(mutex);
            screen = frame;
        }
        if (screen) from.push_frame(std::move(screen));
    }
    for (Text& reply : out.replies) from.push(std::move(reply));
    for (const std::string& line : out.log) log(line);
    if (out.tap) hooks.tap(*out.tap, out.tap_seat, out.credit_us);
    to_sockets(out.notes);
    for (const std::uint64_t id : out.let_go)
        if (const auto it = sockets.find(id); it != sockets.end()) it->second->close_when_sent();
    if (out.seats) to_everyone(out.seats);
    if ((out.seats_changed || out.host_told) && hooks.seats_changed) hooks.seats_changed();
}

void Server::State::accept() {
    acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
        if (out_of_resources(ec)) return accept_later(ec);
        if (!ec) {
            accept_pause = {};
            socket.set_option(tcp::no_delay(true), ec);
            socket.set_option(asio::socket_base::send_buffer_size(send_buffer_bytes), ec);
            let_in(std::make_shared<Request>(*this, std::move(socket), next_id++));
        }
        accept();
    });
}

void Server::State::accept_later(const beast::error_code& why) {
    accept_pause = std::clamp(2 * accept_pause, first_accept_pause, last_accept_pause);
    log("room: no connection taken for want of the system's resources (" + why.message() +
        "): the room waits before it takes another");
    accept_timer->expires_after(accept_pause);
    accept_timer->async_wait([this](beast::error_code ec) {
        if (!ec && acceptor->is_open()) accept();
    });
}

// A new connection takes a place among those still sending their request,
// the one that waited longest closed to make room when they are full.
void Server::State::let_in(const std::shared_ptr<Request>& request) {
    std::vector<Waiting> waiting;
    for (const auto& [id, pending] : requests) waiting.push_back({id, pending.address, pending.since_us, false});
    const Entry entry = make_room_for(waiting, request->address(), request_places);
    if (entry.close_first) {
        if (const auto oldest = requests.at(entry.close_first).request.lock()) oldest->cut();
        requests.erase(entry.close_first);
        log("room: closed the connection that waited longest for its request on the busiest address, to let a new one in");
    }
    if (!entry.let_in) return;
    requests[request->id()] = {request->address(), hooks.now_us(), request};
    request->start();
}

void Server::State::on_tick() {
    const std::int64_t now = hooks.now_us();
    // A socket may end while it is looked at: look at a copy.
    std::vector<std::shared_ptr<Session>> all;
    for (const auto& [id, socket] : sockets) all.push_back(socket);
    for (const auto& socket : all) socket->look(now);
    ticker->expires_after(tick);
    ticker->async_wait([this](beast::error_code ec) {
        if (!ec) on_tick();
    });
}

void Server::State::to_everyone(const Text& text) {
    for (const auto& [id, socket] : sockets)
        if (socket->hears()) socket->push(text);
}

void Server::State::to_sockets(const Notes& notes) {
    for (const auto& [id, text] : notes)
        if (const auto it = sockets.find(id); it != sockets.end()) it->second->push(text);
}

// Sends the screen if it changed and the last was sent long enough ago, or
// sets the timer for when it will have been.
void Server::State::send_frame_when_due() {
    Text to_send;
    {
        const std::lock_guard lock(mutex);
        if (!frame_waiting) return;
        const std::int64_t now = hooks.now_us();
        const std::int64_t due = frame_sent_us + frame_gap_us;
        if (now < due) {
            frame_timer->expires_after(std::chrono::microseconds(due - now));
            frame_timer->async_wait([this](beast::error_code ec) {
                if (!ec) send_frame_when_due();
            });
            return;
        }
        frame_waiting = false;
        frame_sent_us = now;
        to_send = frame;
    }
    for (const auto& [id, socket] : sockets) socket->push_frame(to_send);
}

void Server::State::let_go(std::uint64_t id) {
    bool seat_left = false;
    {
        const std::lock_guard lock(mutex);
        seat_left = roster.socket_gone(id);
    }
    sockets.erase(id);
    if (seat_left && hooks.seats_changed) hooks.seats_changed();
}

void Server::State::shut() {
    beast::error_code ignored;
    acceptor->close(ignored);
    ticker->cancel();
    frame_timer->cancel();
    accept_timer->cancel();
    std::vector<std::shared_ptr<Session>> all;
    for (const auto& [id, socket] : sockets) all.push_back(socket);
    sockets.clear();
    for (const auto& socket : all) socket->close_now("the room closes");
    io.stop();
}

Server::Server(ServerOptions options, ServerHooks hooks) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->hooks = std::move(hooks);
    state_->open = state_->lobby = state_->options.seats_at_start;
    state_->roster.set_code_page(state_->options.code_page);
}

Server::~Server() { stop(); }

bool Server::start(std::string& error) {
    State& s = *state_;
    s.code = make_join_code();
    if (s.code.empty()) {
        error = "the system's random source gave nothing";
        return false;
    }
    const std::string where = s.options.listen + ":" + std::to_string(s.options.port);
    error = "cannot listen on " + where + " (the port is in use, or the address is not this computer's)";
    beast::error_code ec;
    const auto address = asio::ip::make_address(s.options.listen, ec);
    if (ec) return false;
    const tcp::endpoint endpoint(address, static_cast<std::uint16_t>(s.options.port));
    s.acceptor.emplace(s.io);
    s.acceptor->open(endpoint.protocol(), ec);
    if (!ec) s.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor->bind(endpoint, ec);
    if (!ec) s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        s.acceptor.reset();
        return false;
    }
    error.clear();
    s.port = s.acceptor->local_endpoint().port();
    s.ticker.emplace(s.io);
    s.frame_timer.emplace(s.io);
    s.accept_timer.emplace(s.io);
    s.accept();
    s.ticker->expires_after(tick);
    s.ticker->async_wait([&s](beast::error_code e) {
        if (!e) s.on_tick();
    });
    s.running = true;
    s.thread = std::thread([&s] { s.io.run(); });
    return true;
}

void Server::stop() {
    State& s = *state_;
    if (!s.running) return;
    s.running = false;
    asio::post(s.io, [&s] { s.shut(); });
    s.thread.join();
}

int Server::port() const { return state_->port; }
const std::string& Server::code() const { return state_->code; }

std::string Server::join_url(const std::string& address) const {
    return "http://" + address + ":" + std::to_string(state_->port) + "/?code=" + state_->code;
}

std::vector<SeatView> Server::seats() const {
    const State& s = *state_;
    const std::lock_guard lock(s.mutex);
    const std::int64_t now = s.hooks.now_us();
    std::vector<SeatView> views;
    for (const TeamSeat& seat : s.roster.seats()) {
        SeatView view{seat.name, !seat.at_host, false, static_cast<int>(seat.members.size()), 0};
        for (const Member& m : seat.members) {
            view.connected = view.connected || m.socket != 0;
            view.away += Roster::away(m, now);
        }
        views.push_back(view);
    }
    return views;
}

bool Server::codes_guessed() const {
    const std::lock_guard lock(state_->mutex);
    return state_->guessed;
}


void Server::set_code_page(int page) {
    const std::lock_guard lock(state_->mutex);
    state_->options.code_page = page;
    state_->roster.set_code_page(page);
}

void Server::set_page_texts(const std::map<std::string, std::string>& texts, const std::string& language) {
    Text text = texts.empty() ? nullptr : text_of({{"type", "texts"}, {"texts", texts}, {"language", language}});
    const std::lock_guard lock(state_->mutex);
    state_->page_texts = std::move(text);
    state_->page_words = texts;
}

namespace {

// Hands a message to every socket on the server's thread, and returns.
void post_to_everyone(State& s, Text text) {
    if (s.running) asio::post(s.io, [&s, text = std::move(text)] { s.to_everyone(text); });
}

}  // namespace

void Server::open_seats() {
    State& s = *state_;
    Text list;
    {
        const std::lock_guard lock(s.mutex);
        s.open = s.lobby = true;
        list = s.seats_text();
    }
    post_to_everyone(s, std::move(list));
}

void Server::close_seats() {
    State& s = *state_;
    Text list;
    {
        const std::lock_guard lock(s.mutex);
        s.open = false;
        list = s.seats_text();
    }
    post_to_everyone(s, std::move(list));
}

std::optional<int> Server::seat_at_host(const std::string& typed_name) {
    State& s = *state_;
    Text list;
    int seat = 0;
    {
        const std::lock_guard lock(s.mutex);
        const auto name = seat_name(typed_name, s.options.code_page);
        if (!name || !s.open || s.roster.add_seat(*name, {}, 0, 0) != JoinVerdict::seated) return std::nullopt;
        seat = static_cast<int>(s.roster.seats().size()) - 1;
        list = s.seats_text();
    }
    post_to_everyone(s, std::move(list));
    return seat;
}

// Frees the seats' places or drops phones, then tells the phones let go why,
// every phone still seated where it is now, and everyone the seats.
void Server::let_go_of(const std::function<std::vector<std::uint64_t>(Roster&, std::int64_t)>& change,
                       const std::string& why) {
    State& s = *state_;
    auto notes = std::make_shared<Notes>();
    Text list;
    {
        const std::lock_guard lock(s.mutex);
        if (!s.open) return;
        for (const std::uint64_t socket : change(s.roster, s.hooks.now_us()))
            notes->emplace_back(socket, refusal_text(why));
        s.renumbered(*notes);
        list = s.seats_text();
    }
    if (s.running)
        asio::post(s.io, [&s, notes, list] {
            s.to_sockets(*notes);
            s.to_everyone(list);
            if (s.hooks.seats_changed) s.hooks.seats_changed();
        });
}

void Server::free_seat(int seat) {
    let_go_of([seat](Roster& r, std::int64_t) { return r.free_seat(seat); },
              N_("The host freed this seat: join again."));
}

void Server::drop_away_phones() {
    let_go_of([](Roster& r, std::int64_t now) { return r.drop_away(now); },
              N_("The host let this phone go: join again."));
}

bool Server::new_code() {
    State& s = *state_;
    const std::string drawn = make_join_code();
    if (drawn.empty()) return false;
    const std::lock_guard lock(s.mutex);
    s.code = drawn;
    s.guessed = false;
    s.guard.new_code();
    return true;
}

void Server::host_waits(InputKind kind, int active_seat) {
    State& s = *state_;
    Text message;
    {
        const std::lock_guard lock(s.mutex);
        if (kind != InputKind::none) ++s.wait.serial;
        s.wait.kind = kind;
        s.wait.active_seat = active_seat;
        s.wait.tap_taken = false;
        message = text_of(s.wait_message());
    }
    post_to_everyone(s, std::move(message));
}

std::int64_t Server::active_silence_us() const {
    State& s = *state_;
    const std::lock_guard lock(s.mutex);
    return s.roster.silence_us(s.wait.active_seat, s.hooks.now_us());
}

void Server::tell_phones(const std::string& json_object_text) {
    State& s = *state_;
    const json message = json::parse(json_object_text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    Text text = text_of(message);
    {
        const std::lock_guard lock(s.mutex);
        s.told = text;
    }
    post_to_everyone(s, std::move(text));
}

void Server::show(const Frame& frame) {
    json rows = json::array();
    for (const std::string& row : frame.rows) rows.push_back(row);
    const json message = {{"type", "screen"},
                          {"rows", rows},
                          {"attrs", base64(frame.attributes)},
                          {"cursor", {{"row", frame.cursor_row}, {"col", frame.cursor_col}, {"shown", frame.cursor_shown}}}};
    Text text = text_of(message);
    State& s = *state_;
    {
        const std::lock_guard lock(s.mutex);
        if (s.frame && *text == *s.frame) return;
        s.frame = std::move(text);
        if (s.frame_waiting) return;  // the server's thread has it in hand already
        s.frame_waiting = true;
    }
    if (s.running) asio::post(s.io, [&s] { s.send_frame_when_due(); });
}

}  // namespace room
