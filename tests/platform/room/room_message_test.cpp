/*
 * Checks parse_message, which reads one JSON text as a join, look, tap or pong message and gives
 * nothing back for any text that is not exactly one well-formed message of those kinds.
 */
#include "platform/room/room_message.h"

#include <gtest/gtest.h>

using namespace room;

TEST(RoomMessage, TheMessagesAreRead) {
    // A first join carries a code and a name; with no token given, the token comes back empty.
    const auto join = parse_message(R"({"type":"join","code":"ACDE","name":"Ann"})");
    ASSERT_TRUE(join && std::holds_alternative<JoinMessage>(*join));
    EXPECT_EQ(std::get<JoinMessage>(*join).code, "ACDE");
    EXPECT_EQ(std::get<JoinMessage>(*join).name, "Ann");
    EXPECT_EQ(std::get<JoinMessage>(*join).token, "");

    // A rejoin gives a 32-digit lowercase hex token instead of a name, and a lowercase code is
    // still accepted.
    const auto back = parse_message(R"({"type":"join","code":"acde","token":"00112233445566778899aabbccddeeff"})");
    ASSERT_TRUE(back && std::holds_alternative<JoinMessage>(*back));
    EXPECT_EQ(std::get<JoinMessage>(*back).token, "00112233445566778899aabbccddeeff");

    // Team 3 is the highest seat accepted, since 4 is refused below; a join without a team leaves
    // it nullopt.
    const auto team = parse_message(R"({"type":"join","code":"ACDE","name":"Kim","team":3})");
    ASSERT_TRUE(team && std::holds_alternative<JoinMessage>(*team));
    EXPECT_EQ(std::get<JoinMessage>(*team).team, 3);
    EXPECT_EQ(std::get<JoinMessage>(*join).team, std::nullopt);

    const auto look = parse_message(R"({"type":"look","code":"ACDE"})");
    ASSERT_TRUE(look && std::holds_alternative<LookMessage>(*look));
    EXPECT_EQ(std::get<LookMessage>(*look).code, "ACDE");

    // The wait may reach 4294967295, the largest 32-bit unsigned value; one more is refused below.
    const auto tap = parse_message(R"({"type":"tap","key":"C","wait":4294967295})");
    ASSERT_TRUE(tap && std::holds_alternative<TapMessage>(*tap));
    EXPECT_EQ(std::get<TapMessage>(*tap).tap, Tap::answer_c);
    EXPECT_EQ(std::get<TapMessage>(*tap).wait, 4294967295u);

    // The order of the keys within the object does not matter.
    const auto pong = parse_message(R"({"ping":12,"type":"pong"})");
    ASSERT_TRUE(pong && std::holds_alternative<PongMessage>(*pong));
    EXPECT_EQ(std::get<PongMessage>(*pong).ping, 12u);
}

TEST(RoomMessage, AnythingElseIsRefusedWhole) {
    // Bad JSON, a wrong type case, missing fields, a name given together with a token, wrong field
    // types, out-of-range numbers, non-UTF-8 text and trailing text after the object are each
    // refused outright.
    for (const char* text : {
             "", "null", "[]", "\"join\"", "{", R"({"type":"join"})",
             R"({"type":"JOIN","code":"ACDE","name":"Ann"})",
             R"({"type":"join","code":"ACDE"})",                                   // neither name nor token
             R"({"type":"join","code":"ACDE","name":"Ann","token":"00112233445566778899aabbccddeeff"})",
             R"({"type":"join","code":"ACDE","token":"0011"})",                      // not a token
             R"({"type":"join","code":"ACDEFGHIJ","name":"Ann"})",                   // too long to be a code
             R"({"type":"join","code":"ACDE","name":"a name far too long for any seat"})",
             R"({"type":"join","code":7,"name":"Ann"})",
             R"({"type":"join","code":"ACDE","name":"Kim","team":4})",                // past the fourth seat
             R"({"type":"join","code":"ACDE","name":"Kim","team":-1})",
             R"({"type":"join","code":"ACDE","name":"Kim","team":"0"})",
             R"({"type":"join","code":"ACDE","team":0})",                            // a member needs a name
             R"({"type":"join","code":"ACDE","token":"00112233445566778899aabbccddeeff","team":0})",
             R"({"type":"look"})", R"({"type":"look","code":["ACDE"]})",
             R"({"type":"tap","key":"E","wait":1})", R"({"type":"tap","key":"A"})",
             R"({"type":"tap","key":"A","wait":-1})", R"({"type":"tap","key":"A","wait":1.5})",
             R"({"type":"tap","key":"A","wait":4294967296})", R"({"type":"tap","key":"A","wait":"1"})",
             R"({"type":"pong"})", R"({"type":"pong","ping":null})",
             "{\"type\":\"join\",\"code\":\"ACDE\",\"name\":\"\xFF\"}",  // not UTF-8
             R"({"type":"tap","key":"A","wait":1} trailing)",
         })
        EXPECT_FALSE(parse_message(text)) << text;
}
