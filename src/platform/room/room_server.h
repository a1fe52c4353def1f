// The room's server: the phone page and the WebSocket its phones talk
// through, on the local network. It seats players, follows what the host
// waits for, and hands a tap that counts to the host as the key the game
// waits for already, with the seat it came from and the time it is credited
// for its trip. Everything it refuses is answered to that phone and written
// to the host's log, never to the game's screen.
//
// What is said on the sockets, one JSON object a WebSocket text message.
// Phones connect to /socket, big screens (read only) to /screen/socket; both
// only from a page of the room's own origin and a Host that names the room
// (its address and port); at most 12 sockets without a seat, 6 from one
// address, two of them big screens (when full, one that has not given the code
// is closed for a newcomer: the oldest of the address that holds the most); up to 40 phones hold seats. A message longer than 1 KiB closes its socket (close code 1009),
// as does a frame the WebSocket protocol forbids (unmasked, a control frame
// over 125 bytes). A phone's socket that has not sent a join 10 s after it opened is
// closed; so is any socket that takes no write for 10 s.
// Out of descriptors (or memory) for a new connection, the room waits
// before it takes the next, 100 ms doubling to 1 s, rather than spin.
//
// Phone -> host:
//   {"type":"look","code":"ABCD"}                     the seats there are (answered with "seats")
//   {"type":"join","code":"ABCD","name":"Anna"}       take a free seat under a new name
//   {"type":"join","code":"ABCD","name":"Ben","team":S}
//                                                     join seat S's team, as Ben
//   {"type":"join","code":"ABCD","token":"<32 hex>"}  take back the place a token holds (the
//                                                     code is not looked at: the host may
//                                                     have drawn a new one)
//   {"type":"tap","key":"go"|"A"|"B"|"C"|"D"|"show","wait":N}
//                                                     a button, for wait N
//   {"type":"pong","ping":N}                          the answer to ping N
// A big screen sends nothing; anything it sends is refused. Its page, and its
// socket, need the room's code: a wrong one is answered 403 with the reason.
//
// Host -> phone (and big screen):
//   {"type":"texts","texts":{"Take a seat":"Zajmij miejsce",...},"language":"pl"}
//       the pages' words in the host's language, English -> UTF-8, and its
//       code; first on connecting (before a refusal too), when the host's
//       language is not English.
//   {"type":"wait","wait":N,"kind":K,"active":S}
//       the host waits anew (N grows each time), for K (an input kind:
//       "none", "any_key", "player_count", "name", "yes_no", "turn",
//       "answer", "after_miss"), from seat S (-1: the host's keyboard alone).
//       Which taps fit: turn and any_key: "go"; answer: "A".."D";
//       after_miss: "go" or "show". Sent on connecting and at each change.
//   {"type":"screen","rows":[25 strings],"attrs":"<base64>","cursor":{"row":R,"col":C,"shown":B}}
//       the game's screen: each row's 80 characters as UTF-8, the 2,000
//       attribute bytes (row by row, VGA's: low nibble the foreground, high
//       nibble the background), and the cursor. Sent on connecting and after
//       each change, no more than one each 20 ms; the last one always follows.
//   {"type":"ping","ping":N}                          every 2 s to a phone; answer with pong
//   {"type":"seated","seat":S,"name":"ANNA","member":"BEN","token":"<32 hex>"}
//       the phone holds seat S (player S + 1) as BEN; keep the token to come
//       back. Sent again when the host frees a seat before it and S moves up.
//   {"type":"seats","seats":[{"seat":S,"name":"ANNA","phones":N}...],"open":B}
//       the seats and how many phones each has, to those who gave the code,
//       whenever they change; open: a new name may still take a seat
//   {"type":"answered","seat":S,"by":"BEN","key":K,"wait":N}
//       to the other phones of seat S: BEN's tap K counted for wait N (the
//       first of the team's to reach the host does)
//   {"type":"refused","reason":"..."}                 what was refused and why, said plainly
//       in English; the page shows the host's words for it
//       (a join before the host shows its lobby is refused with "The room is
//       not open yet: try again in a moment."; after the game starts with
//       "The game has started: you may watch.", and the socket stays to watch;
//       a socket whose place a token took back on another is told "This seat
//       was taken back on another phone." and closed, code 1008)
//   Anything the host chooses to tell (tell_phones) as its own object.
// The screen and the seats go only to big screens and to phones that gave the
// code (a look or a join) or hold a place: the lobby's screen shows the code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace room {

struct ServerOptions {
    std::string listen = "0.0.0.0";  // every address of the host
    int port = 8080;                  // 0: any free port (tests)
    int code_page = 0;                // the set's, for the players' names
    // false: phones take no seat until open_seats (the host opens the room
    // before it has read the set whose page the names are kept in)
    bool seats_at_start = true;
};

// Where the server's word goes: a tap that counts, and a line for the log.
// They are called from the server's thread, which serves every socket while
// they run, so they must not call back into the server: they hand the word
// on and return.
struct ServerHooks {
    std::function<std::int64_t()> now_us;  // the host's clock
    std::function<void(Keystroke key, int seat, std::int64_t credit_us)> tap;
    std::function<void(const std::string& line)> log;
    std::function<void()> seats_changed;  // a seat taken, its phone gone or back, or wrong codes spent
};

// The game's screen as the phones see it.
struct Frame {
    std::vector<std::string> rows;  // 25 rows of 80 characters, UTF-8
    std::string attributes;         // 2,000 bytes, row by row
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_shown = false;
};

struct SeatView {
    std::string name;       // in the set's code page
    bool phone = false;     // seated from a phone (not at the host's keyboard)
    bool connected = false; // one of its phones is there now
    int phones = 0;         // the phones of its team
    int away = 0;           // of them, those not there or silent
};

class Roster;

class Server {
public:
    Server(ServerOptions options, ServerHooks hooks);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening; false, with the reason, when it cannot.
    bool start(std::string& error);
    void stop();
    int port() const;
    const std::string& code() const;
    // The address a phone opens: http://ADDR:PORT/?code=CODE.
    std::string join_url(const std::string& address) const;

    // The lobby: seats as phones take them; the host's keyboard may seat a
    // player too. Returns the seat, or nullopt when the name cannot be one
    // or the room is full or closed.
    std::optional<int> seat_at_host(const std::string& typed_name);
    std::vector<SeatView> seats() const;
    void open_seats();   // the lobby is shown: phones may take seats
    void close_seats();  // the game starts: no new seats
    // The lobby's host frees a seat (the seats after it move up), or lets go
    // of every phone that is away (a seat left with none goes too).
    void free_seat(int seat);
    void drop_away_phones();
    // Whether a burst of wrong codes has come since the code was drawn; a new
    // code ends it (false when the random source fails). Only the thread
    // that reads code() may draw one.
    bool codes_guessed() const;
    bool new_code();
    // The set's code page, in which names are kept (the set is read after the
    // room opens).
    void set_code_page(int page);
    // The pages' words in the host's language (room_texts.h) and its code
    // ("tr"; empty for English), sent to each socket as it opens.
    void set_page_texts(const std::map<std::string, std::string>& texts, const std::string& language = {});

    // What the host waits for now, and for whom (-1: no one in particular).
    void host_waits(InputKind kind, int active_seat);
    // How long the active seat's phone has been silent (0 when there or at
    // the host's keyboard).
    std::int64_t active_silence_us() const;
    // The text shown to the phones besides the buttons: the question and the
    // scores, as the host chooses to tell them.
    void tell_phones(const std::string& json_object_text);
    // The screen changed: the phones and big screens see it within 20 ms.
    // Returns at once: a socket that is slow to read gets the newest screen
    // when it can take one, never a queue of old ones.
    void show(const Frame& frame);

    struct State;  // shared with the server's thread

private:
    void let_go_of(const std::function<std::vector<std::uint64_t>(Roster&, std::int64_t)>& change,
                   const std::string& why);
    std::unique_ptr<State> state_;
};

}  // namespace room
