// The room's server on loopback only, talked to by a WebSocket client as a
// phone would, and by raw sockets as a hostile page or script would.
#include "platform/room/room_server.h"

#include "platform/code_pages.h"
#include "platform/room/room_rules.h"
#include "platform/room/room_screen_page.h"
#include "platform/screen/screen.h"
#include "platform/terminal/terminal_room.h"
#include "room_phone.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

using room_test::patience;
using room_test::Phone;
using room_test::RawSocket;

std::int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the host receives: taps and log lines.
struct Host {
    std::mutex mutex;
    std::condition_variable changed;
    struct Tap {
        Keystroke key;
        int seat;
    };
    std::vector<Tap> taps;
    std::vector<std::string> log;

    std::atomic<std::int64_t> clock_ahead_us{0};  // the host's clock, moved on by the test

    room::ServerHooks hooks() {
        return {[this] { return steady_us() + clock_ahead_us.load(); },
                [this](Keystroke key, int seat, std::int64_t) {
                    const std::lock_guard lock(mutex);
                    taps.push_back({key, seat});
                    changed.notify_all();
                },
                [this](const std::string& line) {
                    const std::lock_guard lock(mutex);
                    log.push_back(line);
                    changed.notify_all();
                },
                nullptr};
    }
    bool logged(const std::string& part, int times = 1) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] {
            int found = 0;
            for (const auto& line : log) found += line.find(part) != std::string::npos;
            return found >= times;
        });
    }
    std::size_t tap_count() {
        const std::lock_guard lock(mutex);
        return taps.size();
    }
};

class RoomServer : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        ASSERT_GT(server.port(), 0);
        origin = "http://127.0.0.1:" + std::to_string(server.port());
    }
    std::unique_ptr<Phone> phone() { return std::make_unique<Phone>(server.port(), origin); }
    // A phone seated under this name (as the game writes it); its token in token_out.
    std::unique_ptr<Phone> seated(const std::string& name, std::string* token_out = nullptr) {
        auto p = phone();
        p->send(json{{"type", "join"}, {"code", server.code()}, {"name", name}});
        const json seat = p->next("seated");
        EXPECT_EQ(seat.value("name", ""), std::string(1, static_cast<char>(std::toupper(name[0]))) + name.substr(1));
        if (token_out) *token_out = seat.value("token", "");
        return p;
    }
    static json tap(const char* key, std::uint32_t wait) { return {{"type", "tap"}, {"key", key}, {"wait", wait}}; }

    Host host;
    room::Server server{{"127.0.0.1", 0, 0}, host.hooks()};
    std::string origin;
};

TEST_F(RoomServer, ServesThePageAndNothingElse) {
    const std::string room_host = "127.0.0.1:" + std::to_string(server.port());
    const auto answer = [&](const std::string& method, const std::string& path, const std::string& host_name) {
        RawSocket http(server.port());
        http.write_all(method + " " + path + " HTTP/1.0\r\nHost: " + host_name + "\r\n\r\n");
        const std::string heard = http.hear_to_end();
        return heard.rfind("HTTP/1.", 0) == 0 ? std::stoi(heard.substr(9, 3)) : -1;
    };
    const auto status = [&](const std::string& path) { return answer("GET", path, room_host); };
    EXPECT_EQ(status("/"), 200);
    EXPECT_EQ(status("/?code=ACDE"), 200);
    // The big screen's (once built in) and its socket, for those who have the code.
    EXPECT_EQ(status("/screen?code=" + server.code()), room::screen_page().empty() ? 404 : 200);
    const std::string wrong = server.code() == "AAAA" ? "CCCC" : "AAAA";
    for (const std::string& path : {std::string("/screen"), "/screen?code=" + wrong})
        EXPECT_EQ(status(path), 403) << path;
    EXPECT_TRUE(Phone(server.port(), origin, "/screen/socket?code=" + server.code()).connected());
    EXPECT_FALSE(Phone(server.port(), origin, "/screen/socket").connected());
    EXPECT_FALSE(Phone(server.port(), origin, "/screen/socket?code=" + wrong).connected());
    for (const char* path : {"/etc/passwd", "/../../etc/passwd", "/index.html", "/socket.js", "/favicon.ico"})
        EXPECT_EQ(status(path), 404) << path;
    EXPECT_EQ(answer("DELETE", "/", room_host), 404);
    // A page under another name (DNS rebinding), or with no name or port, is not served.
    for (const std::string& name : {"evil.example:" + std::to_string(server.port()), std::string("127.0.0.1"),
                                    std::string("127.0.0.1:1"), std::string("")})
        EXPECT_EQ(answer("GET", "/", name), 403) << name;
    EXPECT_TRUE(host.logged("a Host that is not this room's (evil.example:"));
    RawSocket rebound(server.port());
    EXPECT_EQ(rebound.upgrade(server.port(), "http://evil.example:" + std::to_string(server.port()), "/screen/socket",
                              "evil.example:" + std::to_string(server.port()))
                  .rfind("HTTP/1.1 403", 0),
              0u);
}

TEST_F(RoomServer, PhonesTakeSeatsByCodeAndNameAndComeBackByToken) {
    std::string token;
    auto ann = seated("ann", &token);
    EXPECT_EQ(token.size(), 32u);
    auto bob = seated("Bob");

    auto thief = phone();  // the same name without its token is refused
    thief->send(json{{"type", "join"}, {"code", server.code()}, {"name", "ANN"}});
    EXPECT_EQ(thief->next("refused").value("reason", ""), "That name is taken.");

    auto back = phone();  // the token takes the seat back on another socket
    back->send(json{{"type", "join"}, {"code", server.code()}, {"token", token}});
    EXPECT_EQ(back->next("seated").value("seat", -1), 0);
    EXPECT_EQ(ann->next("refused").value("reason", ""), "This seat was taken back on another phone.");
    EXPECT_TRUE(ann->closed()) << "the socket it was taken from holds no place";
    EXPECT_EQ(ann->close_code(), 1008);

    auto forger = phone();
    forger->send(json{{"type", "join"}, {"code", server.code()}, {"token", std::string(32, '0')}});
    EXPECT_EQ(forger->next("refused").value("reason", ""), "This phone's seat is not in this game.");

    EXPECT_EQ(server.seat_at_host("cy"), 2);     // a player without a phone
    EXPECT_FALSE(server.seat_at_host("BOB"));
    server.close_seats();
    auto late = phone();
    late->send(json{{"type", "join"}, {"code", server.code()}, {"name", "Dee"}});
    EXPECT_EQ(late->next("refused").value("reason", ""), "The game has started: you may watch.");
    ASSERT_EQ(server.seats().size(), 3u);
    EXPECT_EQ(server.seats()[0].name, "Ann");
    EXPECT_TRUE(server.seats()[0].connected);
    EXPECT_FALSE(server.seats()[2].phone);
}

// The pages' words in the host's language, and its code, reach each phone and
// big screen as its socket opens, before what the host waits for and before a
// refusal; the big screen's page refused for a wrong code says why in them.
TEST_F(RoomServer, PhonesAndBigScreensHearThePagesWordsInTheHostsLanguage) {
    const std::string not_the_code = "To nie jest kod tego pokoju.";
    server.set_page_texts({{"Take a seat", "Zajmij miejsce"},
                           {"Connecting to the host...", "\u0141\u0105cz\u0119..."},
                           {"That is not this room's code.", not_the_code}},
                          "pl");
    auto polish = phone();
    const json texts = polish->next("texts");
    EXPECT_EQ(texts["texts"].value("Take a seat", ""), "Zajmij miejsce");
    EXPECT_EQ(texts.value("language", ""), "pl");
    EXPECT_EQ(polish->next("wait").value("kind", ""), "none");  // after the words
    const std::string screen_path = "/screen/socket?code=" + server.code();
    Phone big_screen(server.port(), origin, screen_path), second(server.port(), origin, screen_path);
    EXPECT_EQ(big_screen.next("texts")["texts"].value("Connecting to the host...", ""), "\u0141\u0105cz\u0119...");
    ASSERT_TRUE(second.next("wait").is_object());
    Phone third(server.port(), origin, screen_path);
    EXPECT_TRUE(third.next("texts").is_object());
    EXPECT_EQ(third.next("refused").value("reason", ""), "The room has as many big screens as it takes.");

    RawSocket http(server.port());
    http.write_all("GET /screen?code=" + std::string(server.code() == "AAAA" ? "CCCC" : "AAAA") +
                   " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
    const std::string heard = http.hear_to_end();
    EXPECT_EQ(heard.rfind("HTTP/1.1 403", 0), 0u) << heard;
    EXPECT_TRUE(heard.ends_with("\r\n\r\n" + not_the_code)) << heard;
}

// A name is kept in the set's code page and reaches its phone as it was typed.
TEST_F(RoomServer, ANameReachesItsPhoneAsTyped) {
    const struct {
        int page;  // its number
        const char* typed;
        const char* kept;  // in the page
    } cases[] = {{437, "\u03a9mega", "\xEAmega"}, {866, "\u044e\u043b\u044f", "\x9E\xAB\xEF"}};
    for (const auto& c : cases) {
        server.set_code_page(*code_page_of_number(c.page));
        auto p = phone();
        p->send(json{{"type", "join"}, {"code", server.code()}, {"name", c.typed}});
        const json seat = p->next("seated");
        const std::string expected = c.page == 866 ? "\u042e\u043b\u044f" : c.typed;  // its first letter a capital
        EXPECT_EQ(seat.value("name", ""), expected) << c.typed;
        EXPECT_EQ(server.seats()[static_cast<std::size_t>(seat.value("seat", 0))].name, c.kept) << c.typed;
    }
}

TEST_F(RoomServer, OnlyTheActivePhonesTapInTheRightWaitCountsOnce) {
    auto ann = seated("Ann");
    auto bob = seated("Bob");
    server.host_waits(InputKind::turn, 0);
    const auto turn = ann->next("wait", "turn");
    ASSERT_EQ(turn.value("kind", ""), "turn");
    const std::uint32_t serial = turn.value("wait", 0u);

    bob->send(tap("go", serial));
    EXPECT_EQ(bob->next("refused").value("reason", ""), "It is not your turn.");
    ann->send(tap("A", serial));
    EXPECT_EQ(ann->next("refused").value("reason", ""), "The game is not waiting for that.");
    ann->send(tap("go", serial - 1));
    EXPECT_EQ(ann->next("refused").value("reason", ""), "That was for an earlier moment of the game.");
    ann->send(tap("go", serial));
    ann->send(tap("go", serial));
    EXPECT_EQ(ann->next("refused").value("reason", ""), "Your answer is already in.");
    ASSERT_EQ(host.tap_count(), 1u);
    EXPECT_EQ(host.taps[0].key, 0x1C0D);
    EXPECT_EQ(host.taps[0].seat, 0);

    server.host_waits(InputKind::answer, 0);
    ann->send(tap("C", serial + 1));
    ann->send(tap("D", serial + 1));
    EXPECT_EQ(ann->next("refused").value("reason", ""), "Your answer is already in.");
    ASSERT_EQ(host.tap_count(), 2u);
    EXPECT_EQ(host.taps[1].key, 0x2E43);
    EXPECT_TRUE(host.logged("It is not your turn."));
}

// A team: phones that pick a seated name from the list share its turn; the
// first tap to reach the host counts and the others see who answered what.
TEST_F(RoomServer, ATeamsPhonesShareItsTurnAndTheFirstTapCounts) {
    auto ann = seated("Ann");
    auto bob = seated("Bob");
    auto kid = phone();
    kid->send(json{{"type", "look"}, {"code", server.code()}});
    const json list = kid->next("seats");
    ASSERT_EQ(list["seats"].size(), 2u);
    EXPECT_EQ(list["seats"][0], (json{{"seat", 0}, {"name", "Ann"}, {"phones", 1}}));
    EXPECT_TRUE(list.value("open", false));
    kid->send(json{{"type", "join"}, {"code", server.code()}, {"name", "kim"}, {"team", 0}});
    const json kim_seat = kid->next("seated");
    EXPECT_EQ(kim_seat.value("seat", -1), 0);
    EXPECT_EQ(kim_seat.value("name", ""), "Ann");
    EXPECT_EQ(kim_seat.value("member", ""), "Kim");
    json grown;  // everyone sees the team grow
    do grown = bob->next("seats");
    while (!grown.is_null() && grown["seats"][0].value("phones", 0) != 2);
    EXPECT_FALSE(grown.is_null());
    auto nobody = phone();
    nobody->send(json{{"type", "join"}, {"code", server.code()}, {"name", "Zed"}, {"team", 3}});
    EXPECT_EQ(nobody->next("refused").value("reason", ""), "That team is not in this game.");

    server.host_waits(InputKind::answer, 0);
    const std::uint32_t serial = kid->next("wait", "answer").value("wait", 0u);
    kid->send(tap("C", serial));
    EXPECT_EQ(ann->next("answered"), (json{{"type", "answered"}, {"seat", 0}, {"by", "Kim"}, {"key", "C"}, {"wait", serial}}));
    ann->send(tap("A", serial));
    EXPECT_EQ(ann->next("refused").value("reason", ""), "Your answer is already in.");
    bob->send(tap("B", serial));
    EXPECT_EQ(bob->next("refused").value("reason", ""), "It is not your turn.");
    ASSERT_EQ(host.tap_count(), 1u);
    EXPECT_EQ(host.taps[0].key, 0x2E43);
    EXPECT_EQ(host.taps[0].seat, 0);

    // The team's turn waits only when every one of its phones is away.
    host.clock_ahead_us += 7'000'000;
    EXPECT_GE(server.active_silence_us(), 7'000'000);
    kid->send(tap("go", serial - 1));  // one phone heard from is enough
    EXPECT_EQ(kid->next("refused").value("reason", ""), "That was for an earlier moment of the game.");
    EXPECT_LT(server.active_silence_us(), 1'000'000);
    const auto views = server.seats();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].phones, 2);
    EXPECT_EQ(views[0].away, 1);  // Ann's phone has been silent 7 s
}

// The lobby's host frees a seat or lets away phones go; a burst of wrong codes
// is noticed and a new code ends it, the old one refused from then on, the
// seated phones keeping their places by their tokens.
TEST_F(RoomServer, TheHostFreesSeatsDropsAwayPhonesAndDrawsANewCode) {
    std::string ann_token, cy_token;
    auto ann = seated("Ann", &ann_token);
    auto bob = seated("Bob");
    auto cy = seated("Cy", &cy_token);
    server.free_seat(1);
    EXPECT_EQ(bob->next("refused").value("reason", ""), "The host freed this seat: join again.");
    EXPECT_EQ(cy->next("seated").value("seat", -1), 1);  // Cy moves up
    ASSERT_EQ(server.seats().size(), 2u);
    bob->send(tap("go", 1));
    EXPECT_EQ(bob->next("refused").value("reason", ""), "This phone holds no seat.");

    ann.reset();  // Ann's phone goes away; Cy's was heard just now
    for (auto until = std::chrono::steady_clock::now() + patience;
         server.seats()[0].connected && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    server.drop_away_phones();
    EXPECT_EQ(cy->next("seated").value("seat", -1), 0);
    ASSERT_EQ(server.seats().size(), 1u);
    EXPECT_EQ(server.seats()[0].name, "Cy");
    auto ann_again = phone();
    ann_again->send(json{{"type", "join"}, {"code", server.code()}, {"token", ann_token}});
    EXPECT_EQ(ann_again->next("refused").value("reason", ""), "This phone's seat is not in this game.");

    EXPECT_FALSE(server.codes_guessed());
    const std::string old_code = server.code();
    const std::string wrong = old_code == "AAAA" ? "CCCC" : "AAAA";
    for (int i = 0; i < room::room_burst_misses; ++i) {
        auto guesser = std::make_unique<Phone>(server.port(), origin, "/socket", "127.0.0." + std::to_string(10 + i));
        guesser->send(json{{"type", "join"}, {"code", wrong}, {"name", "X"}});
        guesser->next("refused");
    }
    EXPECT_TRUE(server.codes_guessed());
    while (server.code() == old_code) ASSERT_TRUE(server.new_code());
    EXPECT_FALSE(server.codes_guessed());
    auto late = phone();
    late->send(json{{"type", "join"}, {"code", old_code}, {"name", "Dee"}});
    EXPECT_EQ(late->next("refused").value("reason", ""), "That is not this room's code.");
    late->send(json{{"type", "join"}, {"code", server.code()}, {"name", "Dee"}});
    EXPECT_EQ(late->next("seated").value("seat", -1), 1);
    auto cy_back = phone();  // a seated phone comes back with the code it knew
    cy_back->send(json{{"type", "join"}, {"code", old_code}, {"token", cy_token}});
    EXPECT_EQ(cy_back->next("seated").value("seat", -1), 0);
}

TEST_F(RoomServer, HostilePhonesAreRefusedAndTheGameGoesOn) {
    auto ann = seated("Ann");

    Phone foreign(server.port(), "http://evil.example");
    EXPECT_FALSE(foreign.connected());
    EXPECT_TRUE(host.logged("a page from elsewhere (http://evil.example)"));

    auto big = phone();
    big->send(json{{"type", "pong"}, {"ping", 1}, {"pad", std::string(2000, 'x')}});
    EXPECT_TRUE(big->closed());
    EXPECT_EQ(big->close_code(), 1009);
    EXPECT_TRUE(host.logged("That message is too long."));

    auto garbage = phone();
    garbage->send(std::string("{\"type\":"));
    EXPECT_EQ(garbage->next("refused").value("reason", ""), "The host did not understand that message.");

    server.host_waits(InputKind::turn, 0);
    const std::uint32_t serial = ann->next("wait", "turn").value("wait", 0u);
    ann->send(tap("go", serial));
    std::unique_lock lock(host.mutex);
    EXPECT_TRUE(host.changed.wait_for(lock, patience, [&] { return host.taps.size() == 1; }));
}

TEST_F(RoomServer, ManyAttemptsAreSlowedThenRefusedAndSocketsAreCounted) {
    auto ann = seated("Ann");  // a seat counts apart from the sockets that wait
    std::vector<std::unique_ptr<Phone>> crowd;
    const auto from = [&](const std::string& address) {
        crowd.push_back(std::make_unique<Phone>(server.port(), origin, "/socket", address));
        return crowd.back().get();
    };
    const auto let_in = [](Phone* p) { return p->next("wait").value("type", "") == "wait"; };
    constexpr room::Places places = room::socket_places;
    for (int i = 0; i < places.per_address; ++i) EXPECT_TRUE(let_in(from("127.0.0.1")));
    // One address past its bound makes room among its own: its oldest goes.
    EXPECT_TRUE(let_in(from("127.0.0.1")));
    EXPECT_TRUE(crowd[0]->closed());
    for (int i = 0; i < places.in_all - places.per_address; ++i) EXPECT_TRUE(let_in(from("127.0.0.2")));
    // The room full: the oldest of any address goes.
    EXPECT_TRUE(let_in(from("127.0.0.3")));
    EXPECT_TRUE(crowd[1]->closed());
    EXPECT_TRUE(host.logged("waited longest", 2));
    // Sockets that gave the code are the room's own: none is closed for a
    // newcomer, which is refused.
    for (int i = 0; i < places.per_address; ++i) {
        Phone* looking = from("127.0.0.4");
        looking->send(json{{"type", "look"}, {"code", server.code()}});
        EXPECT_FALSE(looking->next("seats").is_null());
    }
    Phone* one_too_many = from("127.0.0.4");
    EXPECT_EQ(one_too_many->next("refused").value("reason", ""), "The room has as many phones as it takes.");
    EXPECT_TRUE(one_too_many->closed());
    crowd.clear();

    std::map<std::string, int> answers;
    for (int i = 0; i < 200; ++i) {
        auto guesser = phone();
        guesser->send(json{{"type", "join"}, {"code", server.code() == "AAAA" ? "CCCC" : "AAAA"}, {"name", "X"}});
        ++answers[guesser->next("refused").value("reason", "")];
    }
    // A few misses are heard; the rest are slowed (and, had the guessing gone
    // on long enough, refused for a minute). None takes a seat.
    const int heard = answers["That is not this room's code."];
    EXPECT_GE(heard, room::free_misses + 1);
    EXPECT_LE(heard, room::misses_before_lockout);
    EXPECT_EQ(heard + answers["Too many wrong codes: wait a moment and try again."] +
                  answers["Too many wrong codes: this address may try again in a minute."],
              200);

    server.host_waits(InputKind::turn, 0);  // the seated phone plays on
    ann->send(tap("go", ann->next("wait", "turn").value("wait", 0u)));
    EXPECT_TRUE(host.logged("wait a moment"));
    std::unique_lock lock(host.mutex);
    EXPECT_TRUE(host.changed.wait_for(lock, patience, [&] { return host.taps.size() == 1; }));
}

// While the host tells the room something without pause, phones keep coming:
// each must get its handshake whole and then hear the room.
TEST_F(RoomServer, PhonesThatComeWhileTheHostTellsAreLetInWhole) {
    std::atomic<bool> telling{true};
    std::thread host_side([&] {
        while (telling) server.host_waits(InputKind::any_key, -1);
    });
    int let_in = 0;
    for (int i = 0; i < 40; ++i) {
        Phone p(server.port(), origin);
        let_in += p.connected() && p.next("wait").value("type", "") == "wait";
    }
    telling = false;
    host_side.join();
    EXPECT_EQ(let_in, 40);
}

TEST_F(RoomServer, TheActivePhonesSilenceIsMeasuredAndWhatTheHostTellsReachesEveryPhone) {
    auto ann = seated("Ann");
    auto watcher = phone();  // hears the room once it gives the code
    watcher->send(json{{"type", "look"}, {"code", server.code()}});
    EXPECT_EQ(watcher->next("seats")["seats"].size(), 1u);
    EXPECT_EQ(server.seat_at_host("Bob"), 1);
    server.host_waits(InputKind::answer, 0);
    const std::uint32_t serial = ann->next("wait", "answer").value("wait", 0u);
    host.clock_ahead_us += 7'000'000;
    EXPECT_GE(server.active_silence_us(), 7'000'000);
    ann->send(tap("B", serial));  // anything the phone says shows it is there
    std::unique_lock lock(host.mutex);
    EXPECT_TRUE(host.changed.wait_for(lock, patience, [&] { return host.taps.size() == 1; }));
    lock.unlock();
    EXPECT_LT(server.active_silence_us(), 7'000'000);
    server.host_waits(InputKind::turn, 1);  // a seat at the host's keyboard is never silent
    host.clock_ahead_us += 7'000'000;
    EXPECT_EQ(server.active_silence_us(), 0);

    server.tell_phones(R"({"type":"game","players":[{"name":"Ann","points":30}]})");
    EXPECT_EQ(ann->next("game")["players"][0].value("points", 0), 30);
    EXPECT_EQ(watcher->next("game")["players"][0].value("name", ""), "Ann");
    server.tell_phones("not an object");  // the host's own mistake reaches no phone
    server.tell_phones(R"({"type":"game","players":[]})");
    EXPECT_TRUE(ann->next("game")["players"].empty());
}

// A frame whose top row says which it is.
room::Frame frame_saying(const std::string& text) {
    room::Frame f;
    f.rows.assign(25, std::string(80, ' '));
    f.rows[0].replace(0, text.size(), text);
    f.rows[1].replace(0, 6, "\u00e9t\u00e9");  // UTF-8, as the code pages give it
    f.attributes = std::string(2000, '\x1f');
    f.attributes[1999] = '\x4e';
    f.cursor_row = 3;
    f.cursor_col = 7;
    f.cursor_shown = true;
    return f;
}

TEST_F(RoomServer, TheScreenReachesPhonesAndBigScreensAndTheLastFrameAlwaysArrives) {
    auto ann = seated("Ann");
    Phone screen(server.port(), origin, "/screen/socket?code=" + server.code());
    ASSERT_TRUE(screen.connected());
    EXPECT_EQ(screen.next("wait").value("type", ""), "wait");

    server.show(frame_saying("first"));
    const json first = ann->next("screen");
    ASSERT_EQ(first["rows"].size(), 25u);
    EXPECT_EQ(first["rows"][0].get<std::string>().substr(0, 5), "first");
    EXPECT_EQ(first["rows"][1].get<std::string>().substr(0, 5), "\u00e9t\u00e9");
    const std::string attrs = first.value("attrs", "");
    EXPECT_EQ(attrs.size(), 2668u);  // base64 of 2,000 bytes
    EXPECT_EQ(attrs.substr(0, 4), "Hx8f");
    EXPECT_EQ(attrs.substr(attrs.size() - 4), "H04=");
    EXPECT_EQ(first["cursor"], (json{{"row", 3}, {"col", 7}, {"shown", true}}));

    // A burst: whatever is coalesced, the last frame arrives, to every socket.
    for (int i = 0; i < 50; ++i) server.show(frame_saying("burst " + std::to_string(i)));
    server.show(frame_saying("last"));
    server.show(frame_saying("last"));  // the same again is not sent again
    for (Phone* p : {ann.get(), &screen}) {
        std::string top;
        while (top != "last") {
            const json f = p->next("screen");
            ASSERT_FALSE(f.is_null());
            top = f["rows"][0].get<std::string>().substr(0, 4);
        }
    }
    server.show(frame_saying("after"));
    for (Phone* p : {ann.get(), &screen})
        EXPECT_EQ(p->next("screen")["rows"][0].get<std::string>().substr(0, 5), "after");
    auto late = phone();  // a phone that comes later sees the screen once it gives the code
    late->send(json{{"type", "look"}, {"code", server.code() == "AAAA" ? "CCCC" : "AAAA"}});
    EXPECT_EQ(late->next("refused").value("reason", ""), "That is not this room's code.");
    late->send(json{{"type", "look"}, {"code", server.code()}});
    EXPECT_EQ(late->next("screen")["rows"][0].get<std::string>().substr(0, 5), "after");

    screen.send(json{{"type", "pong"}, {"ping", 1}});  // a big screen only watches
    EXPECT_EQ(screen.next("refused").value("reason", ""), "This screen only watches.");
}

TEST_F(RoomServer, APortInUseIsSaidPlainly) {
    room::Server second{{"127.0.0.1", server.port(), 0}, host.hooks()};
    std::string error;
    EXPECT_FALSE(second.start(error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(server.port()) +
                         " (the port is in use, or the address is not this computer's)");
}

}  // namespace

namespace {

// The process's virtual size in kB, as the kernel counts it.
long virtual_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// The code of the close frame among the server's frames (unmasked, as a
// server's are); -1 when none came.
int close_code_in(const std::string& frames) {
    std::size_t at = 0;
    while (at + 2 <= frames.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frames[i]); };
        const int opcode = byte(at) & 0x0F;
        std::size_t length = byte(at + 1) & 0x7F;
        std::size_t head = 2;
        if (length == 126) {
            if (at + 4 > frames.size()) break;
            length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
            head = 4;
        }
        if (opcode == 0x8) return at + head + 2 <= frames.size() ? (byte(at + head) << 8) | byte(at + head + 1) : -1;
        at += head + length;
    }
    return -1;
}

// Frames the WebSocket protocol forbids a client, or longer than a phone's
// message: each closes its socket with the code that says why, nothing is
// reserved for what a header claims, and the seated phone plays on.
TEST_F(RoomServer, ForbiddenFramesCloseTheirSocketAndTheGameGoesOn) {
    const struct {
        const char* fault;
        std::string frame;
        int close_code;
        const char* logged;
    } cases[] = {
        {"a header claiming a gigabyte", std::string("\x81\xFF\0\0\0\0\x40\0\0\0\x01\x02\x03\x04", 14), 1009,
         "That message is too long."},
        {"a message just past 1 KiB", room_test::client_frame(0x1, std::string(1025, ' ')), 1009,
         "That message is too long."},
        {"an unmasked frame", room_test::client_frame(0x1, R"({"type":"pong","ping":1})", false), 1002,
         "a frame WebSockets forbid"},
        {"a ping of 126 bytes", room_test::client_frame(0x9, std::string(126, 'p')), 1002,
         "a frame WebSockets forbid"},
        {"a fragmented ping", std::string("\x09\x80\x01\x02\x03\x04", 6), 1002, "a frame WebSockets forbid"},
    };
    auto ann = seated("Ann");
    std::uint32_t serial = 0;
    for (const auto& c : cases) {
        {
            RawSocket raw(server.port());
            ASSERT_EQ(raw.upgrade(server.port(), origin).rfind("HTTP/1.1 101", 0), 0u) << c.fault;
            const long before = virtual_kb();
            ASSERT_TRUE(raw.write_all(c.frame)) << c.fault;
            int code = -1;
            while (code < 0 && raw.hear()) code = close_code_in(raw.heard());
            EXPECT_EQ(code, c.close_code) << c.fault;
            EXPECT_LT(virtual_kb() - before, 256 * 1024) << c.fault << ": kB reserved";
        }  // and closes, as a client does once it has the room's close
        EXPECT_TRUE(host.logged(c.logged)) << c.fault;

        server.host_waits(InputKind::turn, 0);  // the game goes on
        serial = ann->next("wait", "turn").value("wait", 0u);
        ann->send(tap("go", serial));
        const std::size_t taps = static_cast<std::size_t>(&c - cases) + 1;
        std::unique_lock lock(host.mutex);
        EXPECT_TRUE(host.changed.wait_for(lock, patience, [&] { return host.taps.size() == taps; })) << c.fault;
    }
}

// Viewers with a small window that never read: the host's hand-over of each
// screen returns at once, a phone that reads gets every last frame, and once
// a viewer has taken nothing for 10 s it is let go; so is a phone that never
// joins, and a request that never comes whole.
TEST_F(RoomServer, ViewersThatNeverReadDoNotDelayTheHost) {
    auto ann = seated("Ann");
    // Two big screens and two of Ann's team's phones, none of them reading.
    std::vector<std::unique_ptr<RawSocket>> viewers;
    for (int i = 0; i < 4; ++i) {
        viewers.push_back(std::make_unique<RawSocket>(server.port(), 2048));
        const std::string path = i < 2 ? "/screen/socket?code=" + server.code() : "/socket";
        ASSERT_EQ(viewers.back()->upgrade(server.port(), origin, path).rfind("HTTP/1.1 101", 0), 0u);
        if (i >= 2)
            viewers.back()->write_all(room_test::client_frame(
                1, json{{"type", "join"}, {"code", server.code()}, {"name", "Kid"}, {"team", 0}}.dump()));
    }
    Phone third_screen(server.port(), origin, "/screen/socket?code=" + server.code());
    EXPECT_EQ(third_screen.next("refused").value("reason", ""), "The room has as many big screens as it takes.");
    RawSocket slow_header(server.port());
    slow_header.write_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and never the rest
    Phone idle(server.port(), origin);
    ASSERT_TRUE(idle.connected());

    // A blocked hand-over would wait for a socket's write to time out (10 s).
    constexpr auto at_once = 1s;
    auto slowest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 100; ++i) {
        const std::string top = "frame " + std::to_string(i) + std::string(70, static_cast<char>('a' + i % 26));
        const auto from = std::chrono::steady_clock::now();
        server.show(frame_saying(top));
        server.host_waits(InputKind::any_key, -1);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - from);
        std::string seen;
        while (seen != top) {  // the reading phone gets this frame, late ones skipped
            const json f = ann->next("screen");
            ASSERT_FALSE(f.is_null()) << "frame " << i;
            seen = f["rows"][0].get<std::string>().substr(0, top.size());
        }
    }
    EXPECT_LT(slowest, at_once);

    EXPECT_TRUE(slow_header.closed_by_room());  // the request's 5 s, on the real clock
    host.clock_ahead_us += 11'000'000;
    EXPECT_TRUE(host.logged("it stopped reading", 4));
    for (auto& viewer : viewers) EXPECT_TRUE(viewer->closed_by_room());
    EXPECT_TRUE(idle.closed());
    EXPECT_TRUE(host.logged("it did not join in time"));

    server.host_waits(InputKind::turn, 0);  // the reading phone plays on
    ann->send(tap("go", ann->next("wait", "turn").value("wait", 0u)));
    std::unique_lock lock(host.mutex);
    EXPECT_TRUE(host.changed.wait_for(lock, patience, [&] { return host.taps.size() == 1; }));
}

// Crowds from one other machine: sockets that open with the right Origin and
// never join, requests whose header comes a byte each half second, and
// connections that never speak. With each held, and then all at once, a phone
// still takes a seat within 2 s.
TEST_F(RoomServer, CrowdsOfIdleAndSlowSocketsKeepNoPhoneOut) {
    constexpr auto promptly = 2s;
    // The crowd comes from 127.0.0.2 to 127.0.0.60 in turn.
    int next_address = 0;
    const auto crowd = [&] { return "127.0.0." + std::to_string(2 + next_address++ % 59); };
    const auto joins_promptly = [&](const std::string& name) {
        const auto from = std::chrono::steady_clock::now();
        Phone phone(server.port(), origin);
        phone.send(json{{"type", "join"}, {"code", server.code()}, {"name", name}});
        const bool seated = !phone.next("seated").is_null();
        return seated && std::chrono::steady_clock::now() - from < promptly;
    };
    std::vector<std::unique_ptr<Phone>> idle;
    const auto hold_idle = [&](std::size_t count) {
        while (idle.size() < count) idle.push_back(std::make_unique<Phone>(server.port(), origin, "/socket", crowd()));
    };
    hold_idle(12);
    EXPECT_TRUE(joins_promptly("Ann")) << "12 idle sockets";
    hold_idle(50);
    EXPECT_TRUE(joins_promptly("Bob")) << "50 idle sockets";

    const std::string request = "GET /socket HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: " + origin + "\r\n\r\n";
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 50; ++i) slow.push_back(std::make_unique<RawSocket>(server.port(), 0, crowd()));
    std::mutex drip_mutex;
    std::condition_variable stop_dripping;
    bool stopped = false;
    int drips = 0;
    std::thread drip([&] {
        std::unique_lock lock(drip_mutex);
        for (std::size_t at = 0; !stopped; at = (at + 1) % request.size()) {
            for (auto& socket : slow) socket->write_all(&request[at], 1);
            ++drips;
            stop_dripping.notify_all();
            stop_dripping.wait_for(lock, 500ms, [&] { return stopped; });
        }
    });
    EXPECT_TRUE(joins_promptly("Cid")) << "50 idle sockets and 50 slow headers";

    std::vector<std::unique_ptr<RawSocket>> silent;
    for (int i = 0; i < 250; ++i) silent.push_back(std::make_unique<RawSocket>(server.port(), 0, crowd()));
    EXPECT_EQ(std::count_if(silent.begin(), silent.end(), [](const auto& s) { return s->connected(); }), 250);
    {
        std::unique_lock lock(drip_mutex);  // the headers have been coming for a while
        stop_dripping.wait(lock, [&] { return drips >= 4; });
    }
    EXPECT_TRUE(joins_promptly("Dee")) << "50 idle sockets, 50 slow headers and 250 silent connections";
    EXPECT_TRUE(host.logged("closed the socket without a seat that waited longest"));
    EXPECT_TRUE(host.logged("closed the connection that waited longest"));
    {
        const std::lock_guard lock(drip_mutex);
        stopped = true;
    }
    stop_dripping.notify_all();
    drip.join();
    EXPECT_EQ(server.seats().size(), 4u);
}

// A phone whose code is typed by hand sends nothing until it is whole; the
// sockets a few other machines open meanwhile, more than the room holds, make
// room among their own, and the phone takes its seat once the code is typed.
TEST_F(RoomServer, APhoneTypingItsCodeKeepsItsPlaceWhileOthersFlood) {
    Phone typing(server.port(), origin, "/socket", "127.0.0.70");
    ASSERT_TRUE(typing.connected());
    std::vector<std::unique_ptr<Phone>> flood;
    for (int i = 0; i < 36; ++i)
        flood.push_back(std::make_unique<Phone>(server.port(), origin, "/socket", "127.0.0." + std::to_string(71 + i % 3)));
    EXPECT_TRUE(host.logged("closed the socket without a seat", 36 + 1 - room::socket_places.in_all));
    typing.send(json{{"type", "join"}, {"code", server.code()}, {"name", "Kid"}});
    EXPECT_FALSE(typing.next("seated").is_null());
}

// Out of descriptors: the room cannot take a waiting connection, which stays
// ready to take, so trying again at once would spin; it waits longer each
// time instead, and once descriptors are free again the phone gets in.
TEST_F(RoomServer, OutOfDescriptorsTheRoomWaitsThenLetsThePhoneIn) {
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    // A small table, filled but for one descriptor, which the phone takes.
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    rlimit low = was;
    low.rlim_cur = std::min<rlim_t>(was.rlim_cur, static_cast<rlim_t>(lowest_free) + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers{lowest_free};
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    const int why = errno;
    close(fillers.back());
    fillers.pop_back();

    const auto from = std::chrono::steady_clock::now();
    RawSocket phone(server.port());
    const bool waited = host.logged("no connection taken for want of the system's resources", 3);
    const auto three_tries = std::chrono::steady_clock::now() - from;
    for (const int fd : fillers) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
    EXPECT_EQ(why, EMFILE);
    ASSERT_TRUE(phone.connected());
    EXPECT_TRUE(waited);
    // 100 ms, then 200 ms: an acceptor that spins tries thousands of times a second.
    EXPECT_GE(three_tries, 250ms);

    ASSERT_EQ(phone.upgrade(server.port(), origin).rfind("HTTP/1.1 101", 0), 0u);
    phone.write_all(room_test::client_frame(1, json{{"type", "join"}, {"code", server.code()}, {"name", "Ann"}}.dump()));
    while (phone.heard().find("\"type\":\"seated\"") == std::string::npos) ASSERT_TRUE(phone.hear());
}

// The log: a refusal repeated is written once a second with the count of the
// others; a file past 1 MiB moves aside to NAME.1, one older file kept.
TEST(RoomLog, RepeatsAreSummedAndTheFileIsBounded) {
    TempDir dir;
    const std::filesystem::path path = dir.file("room.log");
    room::RoomLog log(path);
    const auto lines = [&](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);) read.push_back(line);
        return read;
    };
    for (int i = 0; i < 1000; ++i) log.write("room: refused 10.0.0.9: That is not this room's code.", i * 500);
    log.write("room: refused 10.0.0.8: It is not your turn.", 600'000);
    log.write("room: refused 10.0.0.9: That is not this room's code.", 1'000'000);
    EXPECT_EQ(lines(path), (std::vector<std::string>{
                               "room: refused 10.0.0.9: That is not this room's code.",
                               "room: refused 10.0.0.8: It is not your turn.",
                               "room: refused 10.0.0.9: That is not this room's code. (and 999 more like it)"}));

    const std::string long_line(1000, 'x');
    for (int i = 0; i < 3000; ++i) log.write(std::to_string(i) + long_line, 2'000'000);
    EXPECT_LE(std::filesystem::file_size(path), room::max_log_bytes);
    EXPECT_LE(std::filesystem::file_size(path.string() + ".1"), room::max_log_bytes);
    EXPECT_EQ(lines(path).back(), "2999" + long_line);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".2"));
}

// The room as the terminal's machine serves it: the keys its phones send, as
// they would go into the machine's key queue, and the room's changes that end
// the lobby's wait, kept here.
std::mutex hook_mutex;
std::condition_variable hooked;
std::vector<QueuedKey> queued;
int room_changes = 0;
TerminalRoom::Hooks test_hooks() {
    return {[](const QueuedKey& key) {
                const std::lock_guard lock(hook_mutex);
                queued.push_back(key);
                hooked.notify_all();
            },
            [] {
                const std::lock_guard lock(hook_mutex);
                ++room_changes;
                hooked.notify_all();
            }};
}

TEST(TerminalRoom, APhonesTapReachesTheKeyQueueWithItsSeatAndTheScreenReachesThePhoneInUnicode) {
    TempDir state;
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    TerminalRoom room({"127.0.0.1", 0}, test_hooks());
    ASSERT_EQ(room.start(), "");
    const RoomSign sign = room.sign();
    EXPECT_EQ(sign.address.rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(sign.url, "http://" + sign.address + "/?code=" + sign.code);
    EXPECT_GE(sign.qr.size(), 25u);  // version 2 or more, with its quiet zone
    const int port = std::stoi(sign.address.substr(sign.address.find(':') + 1));

    Phone anna(port, "http://" + sign.address);
    const json join = {{"type", "join"}, {"code", sign.code}, {"name", "anna"}};
    anna.send(join);  // before the lobby the set's page is not known: no seats yet
    EXPECT_EQ(anna.next("refused").value("reason", ""), "The room is not open yet: try again in a moment.");
    EXPECT_TRUE(room.seats(0).empty());  // the lobby looks: the room opens
    anna.send(join);
    EXPECT_EQ(anna.next("seated").value("seat", -1), 0);
    {
        std::unique_lock lock(hook_mutex);  // the seat taken ends the lobby's wait
        EXPECT_TRUE(hooked.wait_for(lock, patience, [] { return room_changes > 0; }));
    }
    ASSERT_EQ(room.seats(0).size(), 1u);
    EXPECT_EQ(room.seats(0)[0].name, "Anna");

    room.host_waits(InputKind::answer, 0);
    const std::int64_t before = monotonic_us();
    anna.send(json{{"type", "tap"}, {"key", "C"}, {"wait", anna.next("wait", "answer").value("wait", 0u)}});
    std::vector<QueuedKey> keys;
    {
        std::unique_lock lock(hook_mutex);
        hooked.wait_for(lock, patience, [] { return !queued.empty(); });
        keys = queued;
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key, make_keystroke(0x2E, 'C'));
    EXPECT_EQ(keys[0].source.seat, 0);
    EXPECT_GE(keys[0].source.at_us, before);
    EXPECT_LE(keys[0].source.at_us, monotonic_us());
    EXPECT_GE(keys[0].source.credit_us, 0);
    EXPECT_LE(keys[0].source.credit_us, room::max_credit_us);
    EXPECT_FALSE(room.active_phone_away());

    // Each cell through its own code page: 437's 0xDB is the full block, 852's 0xD5 is Ň.
    screen_reset();
    screen_put(0, 0, 0xDB, 0x1F);
    {
        const TextPage czech(*code_page_of_number(852));
        screen_put(0, 1, 0xD5, 0x1F);
    }
    room.show(screen());
    const json frame = anna.next("screen");
    EXPECT_EQ(frame["rows"][0].get<std::string>().substr(0, 5), "\u2588\u0147");

    std::ifstream log(state.file("quizwheel/room.log"));
    std::string first_line;
    std::getline(log, first_line);
    EXPECT_EQ(first_line.rfind("room: open on 127.0.0.1:", 0), 0u) << first_line;
}

}  // namespace
