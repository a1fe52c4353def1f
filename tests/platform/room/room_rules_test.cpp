#include "platform/room/room_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/code_pages.h"

using namespace room;

namespace {

// A random source that hands out the given bytes, then fails.
RandomBytes bytes_of(std::vector<std::uint8_t> given) {
    return [given, at = std::size_t{0}](std::span<std::uint8_t> out) mutable {
        for (auto& b : out) {
            if (at == given.size()) return false;
            b = given[at++];
        }
        return true;
    };
}

}  // namespace

TEST(RoomCode, AlphabetHoldsNoLookAlikes) {
    for (const char c : std::string_view("0O1IL2Z5S8B6G"))
        EXPECT_EQ(code_alphabet.find(c), std::string_view::npos) << c;
    EXPECT_EQ(std::set<char>(code_alphabet.begin(), code_alphabet.end()).size(), code_alphabet.size());
}

TEST(RoomCode, BytesPastTheFairLimitAreDrawnAgain) {
    // 242 and above would favour the alphabet's first characters.
    std::vector<std::uint8_t> source(16, 0);
    source[0] = 255;
    source[1] = 242;
    source[2] = 241;  // 241 % 22 = 21: the last character
    source[3] = 22;   // the first again
    source[4] = 1;
    source[5] = 45;  // 45 % 22 = 1
    const std::string expected{code_alphabet[21], code_alphabet[0], code_alphabet[1], code_alphabet[1]};
    EXPECT_EQ(make_join_code(bytes_of(source)), expected);
    EXPECT_EQ(make_join_code(bytes_of({})), "");  // a failed source gives no code
}

TEST(RoomCode, SystemSourceGivesCodesOfTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string code = make_join_code();
        ASSERT_EQ(code.size(), 4u);
        EXPECT_EQ(normalized_code(code), code);
        seen.insert(code);
    }
    EXPECT_GT(seen.size(), 45u);  // 22^4 codes: repeats in 50 are rare
}

TEST(RoomCode, TypedCodesAreNormalizedOrRefused) {
    const struct {
        const char* typed;
        std::optional<std::string> code;
    } cases[] = {
        {"ACDE", "ACDE"}, {" acde ", "ACDE"}, {"AcD3", "ACD3"}, {"ACD", std::nullopt},
        {"ACDEF", std::nullopt}, {"ACD0", std::nullopt}, {"ACDO", std::nullopt}, {"", std::nullopt},
        {"AC E", std::nullopt}, {"\xC3\x89" "CD", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalized_code(c.typed), c.code) << c.typed;
}

TEST(RoomToken, TokensAre128BitsInHex) {
    std::vector<std::uint8_t> source(16);
    for (int i = 0; i < 16; ++i) source[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(make_seat_token(bytes_of(source)), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(make_seat_token(bytes_of({1, 2})), "");
    const std::string a = make_seat_token(), b = make_seat_token();
    EXPECT_TRUE(is_token_text(a));
    EXPECT_NE(a, b);
}

TEST(RoomToken, TokenChecks) {
    const std::string t = "00112233445566778899aabbccddeeff";
    const struct {
        std::string text;
        bool well_formed;
        bool same;
    } cases[] = {
        {t, true, true},
        {"00112233445566778899aabbccddeefe", true, false},   // differs in the last digit
        {"10112233445566778899aabbccddeeff", true, false},   // in the first
        {"00112233445566778899AABBCCDDEEFF", false, false},  // capitals are not how tokens are written
        {t.substr(0, 31), false, false},
        {t + "0", false, false},
        {"", false, false},
        {"0011223344556677889gaabbccddeeff", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_token_text(c.text), c.well_formed) << c.text;
        EXPECT_EQ(same_token(c.text, t), c.same) << c.text;
    }
}

TEST(RoomTap, TapsBecomeTheKeysTheGameWaitsFor) {
    const struct {
        const char* name;
        Keystroke key;
    } cases[] = {{"go", 0x1C0D}, {"A", 0x1E41}, {"B", 0x3042}, {"C", 0x2E43}, {"D", 0x2044}, {"show", 0x3B00}};
    for (const auto& c : cases) {
        const auto tap = tap_of_name(c.name);
        ASSERT_TRUE(tap) << c.name;
        EXPECT_EQ(tap_keystroke(*tap), c.key) << c.name;
    }
    for (const char* name : {"a", "E", "F3", "", "GO", "quit"}) EXPECT_FALSE(tap_of_name(name)) << name;
}

TEST(RoomTap, PhaseAndTapDecideWhatCounts) {
    using K = InputKind;
    using T = Tap;
    const struct {
        InputKind kind;
        Tap tap;
        bool fits;
    } cases[] = {
        {K::turn, T::go, true},          {K::turn, T::answer_a, false},       {K::turn, T::show_answer, false},
        {K::any_key, T::go, true},       {K::any_key, T::answer_b, false},    {K::answer, T::answer_a, true},
        {K::answer, T::answer_d, true},  {K::answer, T::go, false},           {K::answer, T::show_answer, false},
        {K::after_miss, T::go, true},    {K::after_miss, T::show_answer, true}, {K::after_miss, T::answer_c, false},
        {K::none, T::go, false},         {K::yes_no, T::go, false},           {K::name, T::answer_a, false},
        {K::player_count, T::go, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tap_fits(c.kind, c.tap), c.fits) << input_kind_name(c.kind) << " " << static_cast<int>(c.tap);
}

TEST(RoomTap, OnlyTheActiveSeatForTheWaitOnScreenOnce) {
    const Wait answering{InputKind::answer, 2, 7, false};
    Wait answered = answering;
    answered.tap_taken = true;
    const struct {
        const char* what;
        Wait wait;
        int seat;
        Tap tap;
        std::uint32_t serial;
        Verdict verdict;
    } cases[] = {
        {"the active phone answers", answering, 2, Tap::answer_b, 7, Verdict::taken},
        {"a socket with no seat", answering, -1, Tap::answer_b, 7, Verdict::not_seated},
        {"another seat", answering, 1, Tap::answer_b, 7, Verdict::not_your_turn},
        {"an earlier question", answering, 2, Tap::answer_b, 6, Verdict::stale},
        {"a later one", answering, 2, Tap::answer_b, 8, Verdict::stale},
        {"spin during the question", answering, 2, Tap::go, 7, Verdict::wrong_phase},
        {"the second answer", answered, 2, Tap::answer_a, 7, Verdict::already_taken},
        {"in the lobby", Wait{InputKind::none, -1, 1, false}, 0, Tap::go, 1, Verdict::not_your_turn},
        {"while the host asks yes or no", Wait{InputKind::yes_no, 0, 3, false}, 0, Tap::go, 3, Verdict::wrong_phase},
        {"spin at its turn", Wait{InputKind::turn, 0, 3, false}, 0, Tap::go, 3, Verdict::taken},
        {"show after a miss", Wait{InputKind::after_miss, 3, 9, false}, 3, Tap::show_answer, 9, Verdict::taken},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_tap(c.wait, c.seat, c.tap, c.serial), c.verdict) << c.what;
}

TEST(RoomTime, CreditIsHalfTheSmallestRoundTripAtMost150ms) {
    const struct {
        std::optional<std::int64_t> trip_us;
        std::int64_t credit_us;
    } cases[] = {
        {std::nullopt, 0}, {0, 0}, {-5, 0}, {1, 0}, {3, 1}, {40'000, 20'000},
        {299'998, 149'999}, {300'000, 150'000}, {2'000'000, 150'000},
    };
    for (const auto& c : cases) EXPECT_EQ(tap_credit_us(c.trip_us), c.credit_us) << c.trip_us.value_or(-1);
}

TEST(RoomTime, RoundTripsKeepTheSmallestOfThePingsAnswered) {
    RoundTrips trips;
    EXPECT_TRUE(trips.ping_due(0));
    const auto first = trips.ping_sent(1'000'000);
    EXPECT_FALSE(trips.ping_due(2'999'999));
    EXPECT_TRUE(trips.ping_due(3'000'000));
    trips.pong(first + 1, 1'001'000);  // a pong for no ping counts for nothing
    EXPECT_FALSE(trips.smallest_us());
    trips.pong(first, 1'080'000);
    EXPECT_EQ(trips.smallest_us(), 80'000);
    trips.pong(first, 1'090'000);  // once only
    EXPECT_EQ(trips.smallest_us(), 80'000);

    const auto second = trips.ping_sent(3'000'000);
    trips.pong(first, 3'001'000);  // the old ping's number again: not this ping's
    EXPECT_EQ(trips.smallest_us(), 80'000);
    trips.pong(second, 3'030'000);
    EXPECT_EQ(trips.smallest_us(), 30'000);
    EXPECT_EQ(trips.credit_us(), 15'000);
    trips.pong(trips.ping_sent(5'000'000), 5'900'000);  // a slower one leaves the smallest
    EXPECT_EQ(trips.credit_us(), 15'000);
}

TEST(RoomGuard, WrongCodesAreSlowedThenRefusedForAMinute) {
    CodeGuard guard;
    const std::string addr = "127.0.0.1";
    std::int64_t t = 0;
    for (int i = 0; i < free_misses; ++i) {
        EXPECT_EQ(guard.admit(addr, t), Admission::heard) << i;
        guard.missed(addr, t);
    }
    EXPECT_EQ(guard.admit(addr, t), Admission::heard);
    guard.missed(addr, t);  // the fourth: half a second of quiet
    EXPECT_EQ(guard.admit(addr, t + 499'999), Admission::slowed);
    EXPECT_EQ(guard.admit("127.0.0.2", t), Admission::heard);  // another address is not held back
    t += first_slowdown_us;
    EXPECT_EQ(guard.admit(addr, t), Admission::heard);
    guard.missed(addr, t);  // the fifth: a second
    EXPECT_EQ(guard.admit(addr, t + 999'999), Admission::slowed);
    for (int miss = 6; miss <= misses_before_lockout; ++miss) {
        t += 100'000'000;
        guard.missed(addr, t);
    }
    EXPECT_EQ(guard.admit(addr, t), Admission::refused);
    EXPECT_EQ(guard.admit(addr, t + lockout_us - 1), Admission::refused);
    EXPECT_EQ(guard.admit(addr, t + lockout_us), Admission::heard);
    guard.missed(addr, t + lockout_us);  // after the minute the count starts again
    EXPECT_EQ(guard.admit(addr, t + lockout_us), Admission::heard);

    guard.matched(addr);
    for (int i = 0; i < free_misses; ++i) guard.missed(addr, t);
    EXPECT_EQ(guard.admit(addr, t), Admission::heard);  // the right code forgave the earlier misses
}

// Many addresses, each within its own free misses, cannot try the codes
// faster than the room allows: a burst, then one each interval.
TEST(RoomGuard, TheRoomAsAWholeHearsABurstOfMissesThenOneEachInterval) {
    CodeGuard guard;
    const auto address = [](int i) { return "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250); };
    int heard = 0;
    for (int i = 0; i < 600; ++i)
        if (guard.admit(address(i), 0) == Admission::heard) {
            guard.missed(address(i), 0);
            ++heard;
        }
    EXPECT_EQ(heard, room_burst_misses);
    EXPECT_EQ(guard.admit("10.9.9.9", 0), Admission::room_slowed);
    EXPECT_EQ(guard.admit("10.9.9.9", room_miss_interval_us - 1), Admission::room_slowed);
    EXPECT_EQ(guard.admit("10.9.9.9", room_miss_interval_us), Admission::heard);
    guard.missed("10.9.9.9", room_miss_interval_us);
    EXPECT_EQ(guard.admit("10.9.9.8", room_miss_interval_us), Admission::room_slowed);
    // A day of steady guessing tries a small part of the codes.
    const std::int64_t day_us = 8LL * 3600 * 1'000'000;
    EXPECT_LT(day_us / room_miss_interval_us + room_burst_misses, 234'256 / 30);
}

TEST(RoomGuard, AFloodOfAddressesKeepsTheTableBoundedAndLockedOnesLocked) {
    CodeGuard guard;
    for (int i = 0; i < misses_before_lockout; ++i) guard.missed("locked", i);
    for (std::size_t i = 0; i < 4 * guarded_addresses; ++i) guard.missed("a" + std::to_string(i), 1'000);
    // The flood's records are each one free miss old: they go before the locked one.
    EXPECT_EQ(guard.admit("locked", 2'000), Admission::refused);
}

// Places for those that wait, in small bounds (3 in all, 2 from one address):
// one from the address holding the most goes, the oldest there, never one
// that gave the code, and a full address makes room among its own.
TEST(RoomLimits, TheBusiestAddressesOldestMakesRoom) {
    constexpr Places places{3, 2};
    const struct {
        const char* what;
        std::vector<Waiting> waiting;
        const char* newcomer;
        Entry entry;
    } cases[] = {
        {"empty", {}, "a", {true, 0}},
        {"room left", {{1, "a", 10}, {2, "b", 5}}, "c", {true, 0}},
        {"full: the oldest of any address goes", {{1, "a", 10}, {2, "b", 5}, {3, "c", 7}}, "d", {true, 2}},
        {"full: one that gave the code stays", {{1, "a", 10}, {2, "b", 5, true}, {3, "c", 7}}, "d", {true, 3}},
        // A phone typing its code by hand, alone on its address, is the oldest.
        {"full: a lone one stays while an address holds two", {{1, "a", 1}, {2, "b", 5}, {3, "b", 7}}, "c", {true, 2}},
        {"full: an address's places count those that gave the code", {{1, "a", 1}, {2, "b", 5, true}, {3, "b", 7}},
         "c", {true, 3}},
        {"its address full: its own oldest goes, not an older other",
         {{1, "b", 1}, {2, "a", 10}, {3, "a", 8}}, "a", {true, 3}},
        {"its address full while the room has room", {{1, "a", 10}, {2, "a", 8}}, "a", {true, 2}},
        {"its address full of code givers: refused though others are idle",
         {{1, "b", 1}, {2, "a", 10, true}, {3, "a", 8, true}}, "a", {false, 0}},
        {"everyone gave the code: refused", {{1, "a", 1, true}, {2, "b", 2, true}, {3, "c", 3, true}}, "d", {false, 0}},
    };
    for (const auto& c : cases) {
        const Entry entry = make_room_for(c.waiting, c.newcomer, places);
        EXPECT_EQ(entry.let_in, c.entry.let_in) << c.what;
        EXPECT_EQ(entry.close_first, c.entry.close_first) << c.what;
    }
}

TEST(RoomSeat, NamesFollowTheGamesRules) {
    const int cp850 = *code_page_of_number(850);
    const struct {
        const char* typed;
        int page;
        std::optional<std::string> name;
    } cases[] = {
        {"ann", cp437_page, "Ann"},
        {"  bob  ", cp437_page, "Bob"},
        {"ann lee", cp437_page, "Ann"},  // a name ends at its first blank, as at the keyboard
        {"sixchr", cp437_page, "Sixchr"},
        {"sevench", cp437_page, std::nullopt},
        {"", cp437_page, std::nullopt},
        {"   ", cp437_page, std::nullopt},
        {"a\tb", cp437_page, std::nullopt},
        {"\xC3\xA9mile", cp850, "\x90mile"},  // é to É, in code page 850
        {"\xC3\xA9mile", cp437_page, "\x90mile"},
        {"\xC5\x81" "ukas", cp437_page, std::nullopt},  // Ł is not in 437
        {"\xE2\x82\xAC", cp850, std::nullopt},         // no euro in 850
        {"\xFF", cp437_page, std::nullopt},             // not UTF-8
        {"12", cp437_page, "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(seat_name(c.typed, c.page), c.name) << c.typed;
    EXPECT_TRUE(same_name("Ann", "ANN", cp437_page));
    EXPECT_TRUE(same_name("\x90mile", "\x82MILE", cp437_page));
    EXPECT_FALSE(same_name("Ann", "Anna", cp437_page));
    EXPECT_FALSE(same_name("Ann", "Amn", cp437_page));
}

// Joins as the server makes them, one after another: a new name takes a free
// seat, a seat's number joins its team, a token takes its phone's place back.
TEST(RoomTeams, PhonesTakeSeatsAndJoinTeams) {
    enum Op { new_seat, at_host, join, back };
    const struct {
        Op op;
        int seat;  // join: the team
        const char* name;
        const char* token;
        std::uint64_t socket;
        JoinVerdict verdict;  // back: seated when the token is found
        Place place;          // where the socket is afterwards
    } steps[] = {
        {new_seat, 0, "Ann", "t1", 1, JoinVerdict::seated, {0, 0}},
        {new_seat, 0, "ANN", "t2", 2, JoinVerdict::name_taken, {-1, -1}},  // a name is one seat
        {join, 0, "Bob", "t2", 2, JoinVerdict::seated, {0, 1}},
        {join, 0, "Ann", "t3", 3, JoinVerdict::seated, {0, 2}},  // a member's own name may be any
        {join, 1, "Cy", "t4", 4, JoinVerdict::no_such_seat, {-1, -1}},
        {join, -1, "Cy", "t4", 4, JoinVerdict::no_such_seat, {-1, -1}},
        {at_host, 0, "Cy", "", 0, JoinVerdict::seated, {-1, -1}},
        {join, 1, "Dan", "t5", 5, JoinVerdict::seated, {1, 0}},  // a phone joins the keyboard's player
        {new_seat, 0, "Dee", "t6", 6, JoinVerdict::seated, {2, 0}},
        {at_host, 0, "Eve", "", 0, JoinVerdict::seated, {-1, -1}},
        {new_seat, 0, "Fay", "t7", 7, JoinVerdict::room_full, {-1, -1}},
        {at_host, 0, "Fay", "", 0, JoinVerdict::room_full, {-1, -1}},
        {back, 0, "", "t2", 8, JoinVerdict::seated, {0, 1}},  // Bob's phone on a new socket
        {back, 0, "", "t9", 9, JoinVerdict::no_such_seat, {-1, -1}},
    };
    Roster roster;
    for (const auto& s : steps) {
        JoinVerdict got = JoinVerdict::no_such_seat;
        std::uint64_t displaced = 0;
        switch (s.op) {
        case new_seat: got = roster.add_seat(s.name, s.token, s.socket, 0); break;
        case at_host: got = roster.add_seat(s.name, "", 0, 0); break;
        case join: got = roster.join_seat(s.seat, s.name, s.token, s.socket, 0); break;
        case back:
            if (roster.take_back(s.token, s.socket, 0, displaced)) got = JoinVerdict::seated;
            break;
        }
        EXPECT_EQ(got, s.verdict) << s.name << s.token;
        const Place p = roster.place_of(s.socket);
        EXPECT_EQ(p.seat, s.place.seat) << s.name << s.token;
        EXPECT_EQ(p.member, s.place.member) << s.name << s.token;
        if (s.op == back && s.verdict == JoinVerdict::seated) {
            EXPECT_EQ(displaced, 2u);
        }
    }
    EXPECT_EQ(roster.place_of(2).seat, -1);  // the socket it left holds nothing
    EXPECT_EQ(roster.seats().size(), 4u);
    EXPECT_EQ(roster.phones(), 5);
    EXPECT_EQ(roster.seats()[1].name, "Cy");
    EXPECT_TRUE(roster.seats()[1].at_host);
}

TEST(RoomTeams, FortyPhonesFillTheRoom) {
    Roster roster;
    ASSERT_EQ(roster.add_seat("Red", "r", 1, 0), JoinVerdict::seated);
    ASSERT_EQ(roster.add_seat("Blue", "b", 2, 0), JoinVerdict::seated);
    for (std::uint64_t s = 3; s <= max_phones; ++s)
        ASSERT_EQ(roster.join_seat(static_cast<int>(s % 2), "Kid", "k" + std::to_string(s), s, 0), JoinVerdict::seated);
    EXPECT_EQ(roster.join_seat(0, "Late", "late", 99, 0), JoinVerdict::too_many_phones);
    EXPECT_EQ(roster.add_seat("Green", "g", 99, 0), JoinVerdict::too_many_phones);
    EXPECT_EQ(roster.add_seat("Green", "", 0, 0), JoinVerdict::seated);  // the keyboard's player needs no phone
}

// A team's turn waits only when every one of its phones is away.
TEST(RoomTeams, ATeamIsSilentOnlyAsLongAsItsLeastSilentPhone) {
    const std::int64_t s = 1'000'000;
    const struct {
        const char* why;
        std::vector<std::pair<std::uint64_t, std::int64_t>> phones;  // socket (0: gone), last heard
        std::int64_t now;
        std::int64_t silence;
    } cases[] = {
        {"one phone, heard now", {{1, 10 * s}}, 10 * s, 0},
        {"one phone, silent", {{1, 2 * s}}, 10 * s, 8 * s},
        {"one silent, one heard", {{1, 0}, {2, 9 * s}}, 10 * s, 1 * s},
        {"one gone long ago, one silent", {{0, 0}, {2, 3 * s}}, 10 * s, 7 * s},
        {"every phone silent", {{1, 1 * s}, {2, 2 * s}, {3, 0}}, 10 * s, 8 * s},
    };
    for (const auto& c : cases) {
        Roster roster;
        ASSERT_EQ(roster.add_seat("Team", "t0", c.phones[0].first, c.phones[0].second), JoinVerdict::seated);
        for (std::size_t i = 1; i < c.phones.size(); ++i)
            roster.join_seat(0, "M", "t" + std::to_string(i), c.phones[i].first, c.phones[i].second);
        EXPECT_EQ(roster.silence_us(0, c.now), c.silence) << c.why;
    }
    Roster keyboard;
    keyboard.add_seat("Host", "", 0, 0);
    keyboard.join_seat(0, "M", "t", 1, 0);
    EXPECT_EQ(keyboard.silence_us(0, 60 * s), 0);  // the host's keyboard answers for it
    EXPECT_EQ(keyboard.silence_us(3, 60 * s), 0);
}

TEST(RoomTeams, TheHostFreesASeatAndDropsAwayPhones) {
    Roster roster;
    roster.add_seat("Ann", "a", 1, 0);
    roster.join_seat(0, "Bob", "b", 2, 0);
    roster.add_seat("Cy", "c", 3, 0);
    roster.add_seat("Dee", "", 0, 0);
    roster.join_seat(2, "Eve", "e", 5, 0);
    roster.socket_gone(2);  // Bob's phone is away, Ann's is here

    EXPECT_EQ(roster.free_seat(1), std::vector<std::uint64_t>{3});
    ASSERT_EQ(roster.seats().size(), 2u);
    EXPECT_EQ(roster.seats()[1].name, "Dee");  // the seats after it move up
    EXPECT_EQ(roster.place_of(5).seat, 1);
    EXPECT_EQ(roster.place_of(3).seat, -1);
    std::uint64_t displaced = 0;
    EXPECT_FALSE(roster.take_back("c", 9, 0, displaced));  // a freed seat's token is spent
    EXPECT_TRUE(roster.free_seat(7).empty());

    // Ten seconds on: Ann's phone is still open but has been silent, Bob's is
    // gone, Eve's was heard. Ann's seat has no phone left and goes; Dee's stays
    // at the keyboard with Eve's phone.
    roster.heard(5, 9'000'000);
    EXPECT_EQ(roster.drop_away(10'000'000), std::vector<std::uint64_t>{1});
    ASSERT_EQ(roster.seats().size(), 1u);
    EXPECT_EQ(roster.seats()[0].name, "Dee");
    EXPECT_EQ(roster.place_of(5).seat, 0);
    EXPECT_FALSE(roster.take_back("b", 9, 0, displaced));
    EXPECT_EQ(roster.add_seat("Ann", "a2", 1, 0), JoinVerdict::seated);  // the name is free again
}
