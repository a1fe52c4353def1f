#include "platform/room/room_texts.h"

#include <cstdint>

#include "platform/code_pages.h"
#include "platform/texts.h"

namespace {

// As page/phone.html and page/screen.html write them.
const char* const page_texts[] = {
    // TRANSLATORS: the phone page, about 300 px wide: a field's label above it.
    N_("Room code"),
    // TRANSLATORS: the phone page: a field's label above it.
    N_("Your name (up to 6 letters)"),
    // TRANSLATORS: the phone page: a button as wide as the phone.
    N_("Take a seat"),
    // TRANSLATORS: the phone page and the big screen: a line while the socket is down.
    N_("Connecting to the host..."),
    // TRANSLATORS: the phone page: the name the screen reader gives the table of points.
    N_("Scores"),
    // TRANSLATORS: the big screen: the name the screen reader gives the picture of the game.
    N_("The game's screen"),
    // TRANSLATORS: the phone page: the name of its browser tab, about 20 letters show.
    N_("quizwheel room"),
    // TRANSLATORS: the big screen: the name of its browser tab, about 20 letters show.
    N_("quizwheel room: the big screen"),
    // TRANSLATORS: the phone page: the line above the buttons, about 300 px wide, it may wrap.
    N_("Waiting for the game."),
    // TRANSLATORS: the phone page: the line above the buttons.
    N_("Waiting for the host to start the game."),
    // TRANSLATORS: the phone page: the line above the buttons.
    N_("The game is over."),
    // TRANSLATORS: the phone page: the line above the buttons; %s is a player's name, up to 6 letters.
    N_("Watching: %s's turn."),
    // TRANSLATORS: the phone page: the line above the buttons.
    N_("Watching the game."),
    // TRANSLATORS: the phone page: the line above the buttons; %s is the phone's player, up to 6 letters.
    N_("Your answer, %s?"),
    // TRANSLATORS: the phone page: the line above the buttons; %s is the phone's player, up to 6 letters.
    N_("Your turn, %s."),
    // TRANSLATORS: the phone page: the line above the buttons; %s is a player's name, up to 6 letters.
    N_("%s's turn."),
    // TRANSLATORS: the phone page: under the answers; %s is a number up to 100.
    N_("%s points left"),
    // TRANSLATORS: the phone page: a big button that spins the spinner.
    N_("Spin"),
    // TRANSLATORS: the phone page: a big button that stops the spinner.
    N_("Stop"),
    // TRANSLATORS: the phone page: a button that goes on to what comes next.
    N_("Go on"),
    // TRANSLATORS: the phone page: a button after a missed answer, as F1 does at the host.
    N_("Show the answer"),
    // TRANSLATORS: the phone page: a note under the form when the name field is empty.
    N_("Type your name first."),
    // TRANSLATORS: the phone page: the line above the buttons that join a seated player's team.
    N_("Or play with a team:"),
    // TRANSLATORS: the phone page: a button as wide as the phone, then "(1 phone)" or
    // "(%s phones)"; %s is a player's name, up to 6 letters.
    N_("Join %s"),
    // TRANSLATORS: the phone page: after "Join NAME", how many phones the team has.
    N_("(1 phone)"),
    // TRANSLATORS: the phone page: after "Join NAME"; %s is a number from 2 to 40 (a form
    // that reads for every such number).
    N_("(%s phones)"),
    // TRANSLATORS: the phone page: a note to a teammate's phone; %s is the player's name, up to 6 letters.
    N_("%s went on."),
    // TRANSLATORS: the phone page: a note to a teammate's phone; %s is the player's name, up to 6 letters.
    N_("%s asked for the answer."),
    // TRANSLATORS: the phone page: a note to a teammate's phone; the first %s is the player's
    // name, up to 6 letters, the second the letter answered (A to D).
    N_("%s answered %s."),
    // Why the host turned a phone's message down. The reason goes out in
    // English, which the page matches on; the page shows its translation.
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("That name is taken."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("That is not this room's code."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("A name is 1 to 6 letters or digits."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("That team is not in this game."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The room is full: you may watch."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The game has started: you may watch."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The room is not open yet: try again in a moment."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The room has as many phones as it takes."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("Too many wrong codes: wait a moment and try again."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("Too many wrong codes: this address may try again in a minute."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("Too many wrong codes in this room: wait a moment and try again."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("This phone holds a seat already."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("This phone holds no seat."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("This phone's seat is not in this game."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("This seat was taken back on another phone."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The host freed this seat: join again."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The host let this phone go: join again."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The host cannot make a seat now."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The host did not understand that message."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The host reads whole text messages only."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("It is not your turn."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("The game is not waiting for that."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("That was for an earlier moment of the game."),
    // TRANSLATORS: the phone page: a note under the buttons, about 300 px wide, it may wrap.
    N_("Your answer is already in."),
    // TRANSLATORS: the big screen: a line at its foot, under the game's picture, when the
    // host turns the screen away.
    N_("This screen only watches."),
    // TRANSLATORS: the big screen: a line at its foot, under the game's picture, when the
    // host turns the screen away.
    N_("The room has as many big screens as it takes."),
    // TRANSLATORS: a browser's whole page, plain text, for an address the room has no page at.
    N_("Not here."),
    // TRANSLATORS: a browser's whole page, plain text, when the room turns a request away
    // that names another host or comes from another site's page.
    N_("Not from here."),
    // The game's own words the phone page reads on the host's screen: the
    // windows' titles, whose turn it is, the prompt it leaves out, the end.
    "COUNTER", "QUESTIONS", "ANSWERS", "PLAYERS", "SPINNER",
    " Your turn, %s.  Press any key.", "%s, select answer A, B, C, or D.",
    " Press any key to stop the spinner.", "Press any key.",
    "THE WINNER IS", "WE HAVE A TIE!", "THE ALL-TIME CHAMPIONS:",
};

// The bytes of a translation, in the page of the language in use, as UTF-8.
std::string utf8_of(const char* translated) {
    std::string out;
    for (; *translated; ++translated)
        out += code_page_utf8(texts_page(), static_cast<std::uint8_t>(*translated));
    return out;
}

}  // namespace

std::map<std::string, std::string> room_page_texts() {
    std::map<std::string, std::string> texts;
    if (texts_language().empty()) return texts;
    for (const char* english : page_texts)
        if (const char* translated = tr(english); translated != english) texts[english] = utf8_of(translated);
    return texts;
}
