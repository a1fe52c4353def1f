// Authoring in any language: what a set's code page holds goes in, what it
// lacks is refused with where it would go, or made plain when asked.
#include <gtest/gtest.h>

#include "commands/set.h"
#include "platform/code_pages.h"
#include "platform/languages.h"
#include "platform/tables/table_kit.h"
#include "platform/utf8.h"
#include "quizmake_fixture.h"

namespace {
// Two Polish rows: letters code page 437 lacks in the question and in the answers.
const std::string polish_rows =
    "1,Gdzie le\u017cy \u0141\u00f3d\u017a?,W Polsce,Na W\u0119grzech,W Czechach,Nad Wis\u0142\u0105,A\n"
    "1,Ile n\u00f3g ma paj\u0105k?,Osiem,Sze\u015b\u0107,Dziesi\u0119\u0107,Cztery,A\n";
const std::string header = "category,question,a,b,c,d,correct\n";

// Puts a carriage return before each line feed, moving pos on by two so the same '\n' is not found
// again: "a\nb\n" becomes "a\r\nb\r\n", the line endings export's output is compared against
// below.
std::string crlf(std::string text) {
    for (std::size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; pos += 2) text.insert(pos, "\r");
    return text;
}
// Excel's "Unicode Text": UTF-16LE after its byte order mark (letters of the first plane only here).
std::string unicode_text(std::string_view utf8) {
    // After the mark each code point goes out as two bytes, low byte first: U+041A gives 1A then
    // 04; any bits above the sixteenth are not written.
    std::string out = "\xFF\xFE";
    char32_t ch = 0;
    // The loop goes on while utf8::next yields a code point, with pos moved on by the call each
    // time.
    for (std::size_t pos = 0; utf8::next(utf8, pos, ch);) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
    return out;
}
}  // namespace

TEST_F(QuizmakeTest, APolishRowIsRefusedOnceWithEveryLetterAndThePageThatHoldsThem) {
    std::string path = write("polski.csv", header + polish_rows);
    // A snapshot of every file of the set: the refused import and the refused label below must
    // leave each byte as it was.
    auto before = set_bytes(base);
    Outcome run = quizmake({"import", base, path});
    EXPECT_EQ(run.status, 1);
    const std::string in_437 = " cannot be stored in this set (code page 437, United States); Polish needs code page 852\n";
    EXPECT_EQ(run.err, "quizmake: " + path + ": line 2: '\u017c', '\u0141', '\u017a', '\u0119', '\u0142', '\u0105'" + in_437 +
                           "quizmake: " + path + ": line 3: '\u0105', '\u015b', '\u0107', '\u0119'" + in_437 +
                           "quizmake: 2 problems; nothing imported\n"
                           "quizmake: a set in code page 852 holds them: quizmake new --code-page 852 NAME makes one, "
                           "quizmake convert --code-page 852 " + base + " rewrites this one; --transliterate stores their "
                           "nearest plain letters instead\n");
    EXPECT_EQ(set_bytes(base), before);
    // A label goes through the same page check as imported text and is reported under the set's
    // .CFG file and its key.
    Outcome label = quizmake({"set", base, "CAT1=J\u0119zyk polski"});
    EXPECT_EQ(label.status, 1);
    EXPECT_EQ(label.err, "quizmake: " + base + ".CFG: CAT1: '\u0119' cannot be stored in this set (code page 437, United States); "
                         "Polish needs code page 852\nquizmake: " + base + ".CFG: nothing changed\n");
    EXPECT_EQ(set_bytes(base), before);
}

TEST_F(QuizmakeTest, ASetInThePagesCodePageTakesTheRowsAndExportsThemAsTheyWere) {
    std::string polski = dir.file("POLSKI");
    ASSERT_EQ(quizmake({"new", "--code-page", "852", polski}).status, 0);
    std::string path = write("polski.csv", header + polish_rows);
    Outcome run = quizmake({"import", polski, path});
    ASSERT_EQ(run.status, 0) << run.err;
    // The field is read raw through the table kit, so it holds the set's page-852 bytes padded
    // with spaces: 16 characters plus 23 spaces fill this question line's 39, as "Oeuvre de
    // Proust?" (17 plus 22) does below.
    EXPECT_EQ(field(polski + "1.DBF", 1, "LINE_1"), "Gdzie le\xBEy \x9D\xA2" "d\xAB?" + std::string(23, ' '));
    EXPECT_EQ(field(polski + "1.DBF", 1, "ANSWER_D"), "Nad Wis\x88\xA5" + std::string(27, ' '));
    // Export turns the stored bytes back into the same text, with CRLF line endings, so the rows
    // come out as they went in.
    EXPECT_EQ(quizmake({"export", polski}).out, crlf(header + polish_rows));
    // The same questions again are the same in any case of their letters.
    write("wielkie.csv", header + "1,GDZIE LE\u017bY \u0141\u00d3D\u0179?,a,b,c,d,A\n");
    Outcome again = quizmake({"import", polski, dir.file("wielkie.csv")});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("line 2: the question is already in the set (" + polski + "1.DBF record 1)"), std::string::npos) << again.err;
}

TEST_F(QuizmakeTest, TransliterateStoresTheNearestPlainLettersAndSaysHowMany) {
    std::string path = write("polski.csv", header + polish_rows + "2,\u0152uvre de Proust?,Roman,Po\u00e8me,Pi\u00e8ce,Essai,A\n" +
                                               "3,Price in \u20ac?,1,2,3,4,A\n");
    // One row with a character no page holds refuses the whole file, so even the rows
    // transliteration could store are not imported.
    Outcome refused = quizmake({"import", "--transliterate", base, path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quizmake: " + path + ": line 5: '\u20ac' (U+20AC) cannot be stored in this set (code page 437, "
                           "United States); no code page a set can have holds it\nquizmake: 1 problem; nothing imported\n"
                           "quizmake: no code page a set can have holds these characters\n");
    write("plain.csv", header + polish_rows + "2,\u0152uvre de Proust?,Roman,Po\u00e8me,Pi\u00e8ce,Essai,A\n");
    Outcome run = quizmake({"import", "--transliterate", base, dir.file("plain.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The twelve: six letters in row 1, five in row 2 (its two 'ć' both count) and 'Œ' in row 3;
    // 'ó' and 'è' are in code page 437 and stay.
    EXPECT_EQ(run.err, "quizmake: " + base + ": changed 12 letters in 3 questions to their nearest plain letters\n"
                       "quizmake: " + base + ": 3 questions imported (categories 1 to 6: 2, 1, 0, 0, 0, 0)\n");
    EXPECT_EQ(field(base + "1.DBF", 1, "LINE_1"), "Gdzie lezy L\xA2" "dz?" + std::string(23, ' '));
    EXPECT_EQ(field(base + "1.DBF", 2, "ANSWER_C"), "Dziesiec" + std::string(28, ' '));
    // One letter counted can become two: 'Œ' is stored as "Oe".
    EXPECT_EQ(field(base + "2.DBF", 1, "LINE_1"), "Oeuvre de Proust?" + std::string(22, ' '));
    EXPECT_EQ(field(base + "2.DBF", 1, "ANSWER_B"), "Po\x8Ame" + std::string(31, ' '));  // è is in code page 437
}

// A category is named by its label in any case, every letter of the page included.
TEST_F(QuizmakeTest, LabelsMatchRegardlessOfCaseInEverySetsPage) {
    struct Case {
        const char* page;
        const char* label;
        const char* typed;
    } cases[] = {
        {"437", "Fran\u00e7ais", "FRAN\u00c7AIS"},
        {"850", "\u00c0 la carte", "\u00e0 LA CARTE"},
        {"852", "J\u0119zyk polski", "J\u0118ZYK POLSKI"},
        {"866", "\u0413\u0435\u043e\u0433\u0440\u0430\u0444\u0438\u044f", "\u0433\u0415\u041e\u0413\u0420\u0410\u0424\u0418\u042f"},
        {"737", "\u0399\u03c3\u03c4\u03bf\u03c1\u03af\u03b1", "\u0399\u03a3\u03a4\u039f\u03a1\u038a\u0391"},
    };
    // Each case makes a set in its page, gives category 3 a label and names it in the other case,
    // both when importing and when listing.
    for (const Case& c : cases) {
        std::string set = dir.file(std::string("CLASS") + c.page);
        ASSERT_EQ(quizmake({"new", "--code-page", c.page, set}).status, 0) << c.page;
        ASSERT_EQ(quizmake({"set", set, std::string("CAT3=") + c.label}).status, 0) << c.page;
        write("q.csv", header + c.typed + ",Which?,a,b,c,d,A\n");
        Outcome imported = quizmake({"import", set, dir.file("q.csv")});
        EXPECT_EQ(imported.status, 0) << c.page << ": " << imported.err;
        Outcome listed = quizmake({"list", "--csv", set, c.typed});
        EXPECT_EQ(listed.status, 0) << c.page << ": " << listed.err;
        // The row is found only if the typed label led the import into category 3, and list
        // accepted the same typed label.
        EXPECT_NE(listed.out.find("\r\n3,1,*,Which?,a,b,c,d,A\r\n"), std::string::npos) << c.page << ": " << listed.out;
        // show gives the label back as it was set, not as it was typed.
        EXPECT_NE(quizmake({"show", set}).out.find(std::string("\nCAT3=") + c.label + "\n"), std::string::npos) << c.page;
    }
}

TEST_F(QuizmakeTest, HofShowsTheChampionsNamesInTheSetsPage) {
    std::string set = dir.file("RUS");
    ASSERT_EQ(quizmake({"new", "--code-page", "866", set}).status, 0);
    // The champion is written straight into the hall of fame with both of its indexes open, so
    // they are updated along with the record.
    open_table((set + ".HOF").c_str());
    open_index((set + ".HPX").c_str());
    open_index((set + ".HNX").c_str());
    go_record(0);
    replace_field(field_ref("NAME"), "\x80\xAD\xAD\xA0  ");  // Анна
    replace_field(field_ref("POINTS"), 120.0);
    write_record(0);
    close_table();
    // hof turns the page-866 name into UTF-8 and lines it up in the Name column.
    EXPECT_EQ(quizmake({"hof", set}).out, "Place  Name      Points  Answered  Correct  Percent\n"
                                          "   1.  \u0410\u043d\u043d\u0430         120         0        0        0\n");
}

TEST_F(QuizmakeTest, ExcelsUnicodeTextWithRussianQuotesImportsWithoutOptions) {
    std::string ru = dir.file("RU");
    ASSERT_EQ(quizmake({"new", "--code-page", "866", ru}).status, 0);
    // Tabs for separators, UTF-16LE after its byte order mark: the import reads it with no option
    // saying so.
    std::string path = write("ru.txt", unicode_text("category\tquestion\ta\tb\tc\td\tcorrect\r\n"
                                                    "1\t\u041a\u0442\u043e \u043d\u0430\u043f\u0438\u0441\u0430\u043b "
                                                    "\u00ab\u0412\u043e\u0439\u043d\u0443 \u0438 \u043c\u0438\u0440\u00bb?\t"
                                                    "\u0422\u043e\u043b\u0441\u0442\u043e\u0439\tb\tc\td\tA\r\n"));
    Outcome run = quizmake({"import", ru, path});
    ASSERT_EQ(run.status, 0) << run.err;
    // The stored question has plain double quotes where the text had « and »; code page 866 stores
    // the Cyrillic letters.
    EXPECT_EQ(field(ru + "1.DBF", 1, "LINE_1"),
              "\x8A\xE2\xAE \xAD\xA0\xAF\xA8\xE1\xA0\xAB \"\x82\xAE\xA9\xAD\xE3 \xA8 \xAC\xA8\xE0\"?" + std::string(13, ' '));
    // A Polish letter among Cyrillic ones: no page holds both, and none is advised.
    write("pl.csv", header + "1,\u041a\u0442\u043e \u0119?,a,b,c,d,A\n");
    // Converting cannot help here, so the message must not mention convert.
    Outcome refused = quizmake({"import", ru, dir.file("pl.csv")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no one code page holds them and the other letters of their text, and a set has one code page"),
              std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("convert"), std::string::npos) << refused.err;
}

// In Turkish I is the capital of ı and İ of i: the four are letters of their
// own as answers, while questions are still the same whatever their case.
TEST_F(QuizmakeTest, ATurkishSetTellsItsFourIsApartAndFindsQuestionsInAnyCase) {
    std::string turk = dir.file("TURK");
    ASSERT_EQ(quizmake({"new", "--code-page", "857", turk}).status, 0);
    std::string letters = write("harfler.csv", header + "1,\u0130stanbul hangi harfle ba\u015flar?,\u0131,I,\u0130,i,C\n");
    // 'ı', 'I', 'İ' and 'i' are four different answers in this set, so the import accepts them.
    Outcome run = quizmake({"import", turk, letters});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quizmake: " + turk + ": 1 question imported (categories 1 to 6: 1, 0, 0, 0, 0, 0)\n");
    std::string again = write("tekrar.csv", header + "1,\u0130STANBUL HANG\u0130 HARFLE BA\u015eLAR?,a,b,c,d,A\n"
                                                     "1,Ankara?,kent,KENT,k\u00f6y,il,A\n");
    Outcome refused = quizmake({"import", turk, again});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("line 2: the question is already in the set (" + turk + "1.DBF record 1)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("line 3: answers A and B are the same"), std::string::npos) << refused.err;
}

// A new set's title is in the first language asked for that has a catalog,
// where the set's page holds its letters; else English.
TEST(NewSetTitleTest, IsInTheLocalesLanguageWhereTheSetsPageHoldsItsLetters) {
    const std::string english = "A quiz for one to four players";
    const struct {
        std::vector<std::string> languages;
        int page_number;
        std::string title;
    } cases[] = {
        {{"pl_PL", "pl"}, 852, "Quiz dla jednego do czterech graczy"},
        {{"pl"}, 437, "Quiz dla jednego do czterech graczy"},  // its letters are ASCII
        {{"cs_CZ", "cs"}, 437, english},                        // no č or ř in 437
        {{"xx", "ru"}, 866, "\u0412\u0438\u043a\u0442\u043e\u0440\u0438\u043d\u0430 \u0434\u043b\u044f "
                            "\u043e\u0434\u043d\u043e\u0433\u043e-\u0447\u0435\u0442\u044b\u0440\u0451\u0445 "
                            "\u0438\u0433\u0440\u043e\u043a\u043e\u0432"},
        {{"de", "pl"}, 852, "Ein Quiz f\u00fcr einen bis vier Spieler"},  // 852 holds ü too
        {{"el"}, 850, english},
        {{}, 852, english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.languages) + " " + std::to_string(c.page_number));
        // The lambda loads a language's catalog from the build's locale folder; the page decides
        // whether that language's title can be stored, and if not the next language in the list is
        // tried.
        const std::string title = new_set_title(
            c.languages,
            [](const std::string& language) { return read_message_catalog({QUIZ_BINARY_DIR "/locale"}, language); },
            *code_page_of_number(c.page_number));
        EXPECT_EQ(title, c.title);
    }
}
