// The quizmake commands end to end on small game sets in a temporary directory.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "formats/files.h"
#include "journal_bytes.h"
#include "numbered_name.h"
#include "platform/tables/key_expression.h"
#include "platform/tables/table_kit.h"
#include "platform/store/store.h"
#include "quizmake_fixture.h"
#include "set/staging.h"

// Relies on base being a set exactly as new leaves it. Every table and field is in place, so
// check's only problems are six question tables with nothing but blank questions, and check exits
// 1 for them. The settings hold defaults padded to each field's width, and the hall of fame holds
// no one.
TEST_F(QuizmakeTest, NewMakesAWholeSetThatOnlyLacksQuestions) {
    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 1);
    std::string expected;
    // Builds the expected report in category order 1 to 6. Each line names base+N.DBF, so the
    // comparison also proves the order in which check walks the tables.
    for (int c = 1; c <= 6; ++c) {
        expected += base + std::to_string(c) + ".DBF: no questions: category " + std::to_string(c) + " would show blank questions\n";
    }
    // The summary line always closes the report: problem count, warning count, then the questions
    // counted across all six tables.
    EXPECT_EQ(check.out, expected + base + ": 6 problems, 0 warnings; 0 questions\n");
    // Character fields are compared with their padding. CAT2 is 15 wide, so "Category 2" carries
    // five trailing spaces, and NAME is 11 wide.
    EXPECT_EQ(field(base + ".CFG", 1, "CAT2"), "Category 2     ");
    EXPECT_EQ(field(base + ".CFG", 1, "NAME"), "TEST       ");
    // Numeric fields are right-aligned. QUEST6PTR is five wide and starts at 1, and VSOUND6 is a
    // note value in the same layout.
    EXPECT_EQ(field(base + ".CFG", 1, "QUEST6PTR"), "    1");
    EXPECT_EQ(field(base + ".CFG", 1, "VSOUND6"), " 1047");
    // An empty hall of fame gives one sentence rather than a heading with no rows.
    EXPECT_EQ(quizmake({"hof", base}).out, "The hall of fame is empty.\n");
}

// A base name with letters beyond ASCII names the same set in either case.
TEST_F(QuizmakeTest, ABaseNameBeyondAsciiNamesItsSetInAnyCase) {
    // Each pair is a name as made in lower case and the same name upper-cased. The letters lie
    // beyond ASCII, where a plain ASCII case fold would see two different names.
    const std::pair<const char*, const char*> names[] = {{"g\u00e9o", "G\u00c9O"},
                                                         {"\u00f1andu", "\u00d1ANDU"}};
    for (const auto& [made, upper] : names) {
        SCOPED_TRACE(made);
        ASSERT_EQ(quizmake({"new", dir.file(made)}).status, 0);
        Outcome check = quizmake({"check", dir.file(upper)});
        // Takes the last line: rfind from size-2 skips the final newline and finds the one before
        // it. For "a\nb\n" (size 4), rfind from 2 finds 1, so the summary starts at 2.
        EXPECT_EQ(check.out.substr(check.out.rfind('\n', check.out.size() - 2) + 1),
                  dir.file(upper) + ": 6 problems, 0 warnings; 0 questions\n")
            << check.out << check.err;
        // The run by the made spelling must print byte for byte what the upper-case run printed,
        // summary path included. So the report's names do not follow the case of the argument.
        EXPECT_EQ(quizmake({"check", dir.file(made)}).out, check.out);
    }
}

// Guards the whole set against a second new. Without --force it refuses and changes nothing; with
// --force it replaces every file.
TEST_F(QuizmakeTest, NewRefusesToOverwriteASetUnlessForced) {
    write("good.csv", good_csv);
    ASSERT_EQ(quizmake({"import", base, dir.file("good.csv")}).status, 0);
    // set_bytes snapshots every file of the set, so a refused command can be shown to have left
    // all of them untouched.
    auto before = set_bytes(base);
    Outcome again = quizmake({"new", base});
    EXPECT_EQ(again.status, 1);
    // The refusal names the .CFG and points to --force; status is 1, not the usage status 2.
    EXPECT_EQ(again.err, "quizmake: " + base + ".CFG: already exists; use --force to replace the whole set\n");
    EXPECT_EQ(set_bytes(base), before);
    EXPECT_EQ(quizmake({"new", "--force", base}).status, 0);
    // After --force, table 1's record 1 is blank again (39 spaces in LINE_1), so the imported
    // question is gone.
    EXPECT_EQ(field(base + "1.DBF", 1, "LINE_1"), std::string(39, ' '));
    // A base inside a directory that does not exist fails on the directory. The message names it,
    // trailing slash kept, rather than a missing file.
    Outcome nowhere = quizmake({"new", dir.file("no/such/X")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "quizmake: " + dir.file("no/such/") + ": no such directory\n");
}

TEST_F(QuizmakeTest, NewMakesAllItsFilesOrNone) {
    FileSet other;
    std::string error;
    // OTHER is parsed while nothing of it exists on disk, so the test can watch for any of its
    // files appearing.
    ASSERT_TRUE(set_from_argument(dir.file("OTHER"), other, error));
    // Lists the folder's entries that start with start; rfind(start, 0) == 0 is a prefix test. It
    // serves both for a set's files and for .quizmake- staging folders.
    auto named = [&](const std::string& start) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            if (name.rfind(start, 0) == 0) found.push_back(name);
        }
        return found;
    };
    // The settings record, the last thing written, does not fit.
    Outcome cut;
    {
        // The size cap is set up inside the braces, so that it covers this one run of new and not
        // the retry below.
        FileSizeLimit limit(2500);
        cut = quizmake({"new", other.base_name});
    }
    EXPECT_EQ(cut.status, 1);
    // find rather than equality, since lines about the failed write may come before the closing
    // sentence.
    EXPECT_NE(cut.err.find("quizmake: " + other.base_name + ": the new set could not be made; no file was left behind\n"), std::string::npos) << cut.err;
    // Neither a file of OTHER nor a staging folder remains, which is what lets the retry succeed
    // unhindered.
    EXPECT_EQ(named("OTHER"), std::vector<std::string>{});
    EXPECT_EQ(named(".quizmake-"), std::vector<std::string>{});
    EXPECT_EQ(quizmake({"new", other.base_name}).status, 0);  // nothing blocks the retry

    // --force meets a folder at the last name after nine files took their places: all go back.
    auto before = set_bytes(base);
    // saved keeps the real .HNX bytes so the set can be made whole once the obstruction is
    // removed.
    std::string hnx = base + ".HNX", saved;
    ASSERT_TRUE(read_file(hnx, saved));
    ASSERT_EQ(unlink(hnx.c_str()), 0);
    ASSERT_EQ(mkdir(hnx.c_str(), 0755), 0);
    // The folder is not empty, so it cannot be dropped as an empty directory. remove_all below
    // counts 2: the file and the folder.
    write("TEST.HNX/inside", "a file of the author's");
    Outcome blocked = quizmake({"new", "--force", base});
    EXPECT_EQ(blocked.status, 1);
    // Status 1, naming the folder, and "nothing was changed". The nine files already moved in must
    // have been put back.
    EXPECT_EQ(blocked.err, "quizmake: " + hnx + ": a folder has this name; nothing was changed\n");
    ASSERT_EQ(std::filesystem::remove_all(hnx), 2u);
    ASSERT_TRUE(write_file(hnx, saved));
    // With the .HNX restored, every file equals its bytes before --force, and no staging folder is
    // left.
    EXPECT_EQ(set_bytes(base), before);
    EXPECT_EQ(named(".quizmake-"), std::vector<std::string>{});

    // A journal cut short never changed anything: it goes, and the set is made.
    const std::string third = dir.file("THIRD"), journal = third + ".JNL";
    // A .JNL whose bytes stop short, as a cut mid-write leaves one. new treats it as never having
    // changed anything, removes it and makes the set.
    write("THIRD.JNL", "QUIZJNL1 cut short");
    EXPECT_EQ(quizmake({"new", third}).status, 0);
    // No journal is waiting to be played back once new has finished.
    EXPECT_FALSE(table_set_unfinished(third.c_str()));

    // The whole journal of a change of an old set, whose files were then taken
    // away, is never played back onto the new one: new refuses it, --force removes it.
    ASSERT_EQ(quizmake({"set", third, "TITLE=The old set"}).status, 0);
    std::string cfg_bytes;
    ASSERT_TRUE(read_file(dir.file("THIRD.CFG"), cfg_bytes));
    // journal_bytes builds a whole journal for THIRD.CFG. It carries the file's current size and
    // its first 40 bytes at offset 0, so recovery would play it back.
    write("THIRD.JNL", journal_bytes("", {{"THIRD.CFG", cfg_bytes.size(), {{0, cfg_bytes.substr(0, 40)}}}}));
    // A complete journal makes the set count as unfinished, which is the state new must respect.
    ASSERT_TRUE(table_set_unfinished(third.c_str()));
    // Every THIRD file but the journal is removed, as though the old set's files were taken away.
    for (const std::string& f : named("THIRD"))
        if (f != "THIRD.JNL") std::filesystem::remove(dir.file(f));
    Outcome refused = quizmake({"new", third});
    EXPECT_EQ(refused.status, 1);
    // new refuses, naming the journal and pointing to --force, and leaves the journal as the only
    // THIRD file.
    EXPECT_EQ(refused.err, "quizmake: " + journal + ": an unfinished change of a set of this name; use --force to replace the whole set\n");
    EXPECT_EQ(named("THIRD"), std::vector<std::string>{"THIRD.JNL"});
    // --force removes the journal rather than playing it back. The set is then finished, and TITLE
    // holds no trace of "old set".
    EXPECT_EQ(quizmake({"new", "--force", third}).status, 0);
    EXPECT_FALSE(table_set_unfinished(third.c_str()));
    EXPECT_EQ(field(third + ".CFG", 1, "TITLE").find("old set"), std::string::npos) << "the old bytes were not put back";

    // The same for a log of a set whose files are gone (its record cannot be written again).
    for (const std::string& f : named("THIRD")) std::filesystem::remove(dir.file(f));
    // A log holding a header and one record for THIRD.HOF, with no other THIRD file on disk.
    write("THIRD.WAL", log_header(1) + log_record(1, {{"THIRD.HOF", 512, 512, {{0, "X"}}}}));
    Outcome refused_log = quizmake({"new", third});
    EXPECT_EQ(refused_log.status, 1);
    // The log gets the same treatment as the journal: refused by new, with --force named, and the
    // log left alone.
    EXPECT_EQ(refused_log.err, "quizmake: " + third + ".WAL: an unfinished change of a set of this name; use --force to replace the whole set\n");
    EXPECT_EQ(named("THIRD"), std::vector<std::string>{"THIRD.WAL"});
    EXPECT_EQ(quizmake({"new", "--force", third}).status, 0);
    // After --force exactly ten files start with THIRD: the set's own, with the log gone.
    EXPECT_EQ(named("THIRD").size(), 10u) << "the set's ten files, and no log";
}

// Links planted where a set's files go (a shared folder, another user): quizmake
// refuses them or replaces the link itself, and never writes where they point.
// A staging folder a killed quizmake left (a whole copy of a set) goes with
// the next command that takes the set's lock, check or one that writes; one a
// live quizmake builds in stays, as does a file that only has such a name.
TEST_F(QuizmakeTest, StagingFoldersNoLiveQuizmakeHoldsAreRemoved) {
    namespace fs = std::filesystem;
    // Stands for a live quizmake's staging folder, held by this test for the whole run. The file
    // written into it must survive both commands.
    const StagingFolder live(base);
    ASSERT_TRUE(live.ok());
    // live.inside gives base.CFG's path within the staging folder. write wants a path relative to
    // dir, hence lexically_relative.
    write(fs::path(live.inside(base + ".CFG")).lexically_relative(dir.path()).string(), "being built");
    // A plain file with a staging-like name. Only folders are swept, so it must stay.
    const std::string not_a_folder = write(".quizmake-file00", "an author's file");
    // check only reads and set writes; both take the set's lock, so both must sweep leftovers.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"check", base},
                                                    std::vector<std::string>{"set", base, "CAT6=Sport"}}) {
        SCOPED_TRACE(command[0]);
        // A new leftover folder each round, holding a whole-copy file, since the previous round
        // should have removed it.
        const std::string left = dir.file(".quizmake-Ab12Cd");
        ASSERT_TRUE(fs::create_directory(left));
        write(".quizmake-Ab12Cd/TEST.HOF", "left by a power cut");
        // The status is not checked: what matters is what is left on disk.
        quizmake(command);
        EXPECT_FALSE(is_there(left));
        EXPECT_TRUE(is_there(live.inside(base + ".CFG")));
        EXPECT_TRUE(is_there(not_a_folder));
    }
}

// Plants a symlink at one of a set's file names, pointing either at a victim file or at a path
// that does not exist. No command may write through it; each either refuses or replaces the link
// itself.
TEST_F(QuizmakeTest, NewAndReindexNeverWriteThroughALink) {
    std::string victim = write("victim.txt", "keep me");
    std::string absent = dir.file("absent.txt");
    FileSet other;
    std::string error;
    ASSERT_TRUE(set_from_argument(dir.file("OTHER"), other, error));
    // The refusal new gives when the name is taken, which a link counts as even when it dangles.
    const std::string exists = ": already exists; use --force to replace the whole set\n";
    struct Case {
        std::vector<std::string> args;
        std::string link, target;
        // An empty string means the command must succeed and leave a real file where the link was.
        std::string refused;  // after "quizmake: LINK"; empty: the link is replaced
    } cases[] = {
        {{"new", other.base_name}, other.cfg_file_name, victim, exists},
        {{"new", other.base_name}, other.hnx_file_name, absent, exists},  // a dangling link: O_CREAT would make the target
        {{"new", "--force", base}, base + "3.DBF", victim, ""},
        {{"new", "--force", base}, base + ".HPX", absent, ""},
        {{"reindex", base}, base + ".HNX", victim, ": Opening File (Too many levels of symbolic links)\nquizmake: writing failed; the indexes are as they were\n"},
        {{"reindex", base}, base + ".HPX", absent, ": Opening File (Too many levels of symbolic links)\nquizmake: writing failed; the indexes are as they were\n"},
    };
    // Each case clears whatever is at the link's name and plants a fresh link to its target.
    for (const Case& c : cases) {
        std::filesystem::remove(c.link);
        ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0);
        Outcome run = quizmake(c.args);
        std::string content;
        // Whatever the outcome, the victim keeps its text and the absent target is never created.
        EXPECT_TRUE(read_file(victim, content) && content == "keep me") << c.link;
        EXPECT_FALSE(is_there(absent)) << c.link;
        // A replacing case succeeds, the link is gone, and check says nothing about .HPX, .HNX or
        // .HOF (no ".H" at all).
        if (c.refused.empty()) {
            EXPECT_EQ(run.status, 0) << c.link << ": " << run.err;
            EXPECT_FALSE(is_link(c.link)) << c.link << " is still a link";
            EXPECT_EQ(quizmake({"check", base}).out.find(".H"), std::string::npos) << c.link;
            continue;
        }
        // A refusing case exits 1 with the exact message, and the link stays in place.
        EXPECT_EQ(run.status, 1) << c.link;
        EXPECT_EQ(run.err, "quizmake: " + c.link + c.refused);
        EXPECT_TRUE(is_link(c.link));
        // None of OTHER's files exist except the link itself when it is one of them, so new left
        // nothing behind.
        for (const std::string& f : other.all_files()) EXPECT_EQ(is_there(f), f == c.link) << f;
        std::filesystem::remove(c.link);
        // base is remade whole so the next case starts from a set without links.
        ASSERT_EQ(quizmake({"new", "--force", base}).status, 0);
    }
}

TEST_F(QuizmakeTest, ImportWrapsConvertsAndNumbersTheQuestions) {
    write("good.csv", good_csv);
    Outcome run = quizmake({"import", base, dir.file("good.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The summary gives the count per category in order 1 to 6.
    EXPECT_EQ(run.err, "quizmake: " + base + ": 4 questions imported (categories 1 to 6: 1, 2, 0, 0, 1, 0)\n");
    std::string q2 = base + "2.DBF";
    // A long question is word-wrapped at spaces into LINE_1 to LINE_3, each 39 characters wide and
    // padded.
    EXPECT_EQ(field(q2, 1, "LINE_1"), "Which river flows through the city of  ");
    EXPECT_EQ(field(q2, 1, "LINE_2"), "Cairo and on into the Mediterranean    ");
    EXPECT_EQ(field(q2, 1, "LINE_3"), "Sea?" + std::string(35, ' '));
    EXPECT_EQ(field(q2, 2, "LINE_2"), "the French way?" + std::string(24, ' '));
    // The UTF-8 é from the CSV is stored as one byte of the set's code page.
    EXPECT_EQ(field(q2, 2, "ANSWER_A"), "Caf\x82" + std::string(32, ' '));
    // QUEST_NO numbers each record within its table, right-aligned in five.
    EXPECT_EQ(field(q2, 2, "QUEST_NO"), "    2");
    EXPECT_EQ(field(base + "5.DBF", 1, "CORRECT"), "B");
    // A second import goes on where the first stopped (the same questions, allowed again).
    ASSERT_EQ(quizmake({"import", "--category", "2", "--allow-duplicates", base, dir.file("good.csv")}).status, 0);
    // 2 earlier plus 4 new makes 6 records, numbered on from the first import.
    EXPECT_EQ(field(q2, 6, "QUEST_NO"), "    6");
    EXPECT_EQ(field(q2, 3, "ANSWER_A"), "Au" + std::string(34, ' '));
}

// A spreadsheet set to a European language saves CSV with semicolons, in its
// Windows encoding unless told to save "CSV UTF-8".
TEST_F(QuizmakeTest, ImportReadsASpreadsheetsSemicolonsInTheEncodingItIsTold) {
    // Semicolons, CRLF endings and Windows-1252 bytes. A quoted field holds a semicolon, and "3,5"
    // uses a decimal comma that must stay one field.
    std::string path = write("europe.csv", "Category;Question;A;B;C;D;Correct\r\n"
                                           "1;Caf\xE9 oder Tee?;\"Caf\xE9; s\xFC\xDF\";Tee;3,5;Wasser;a\r\n");
    auto before = set_bytes(base);
    Outcome refused = quizmake({"import", base, path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quizmake: " + path + ": line 2: the text is not UTF-8: name the encoding the file is in "
                           "(--encoding WINDOWS-1252, say) or save it as \"CSV UTF-8\"\nquizmake: 1 problem; nothing imported\n");
    EXPECT_EQ(set_bytes(base), before);

    // With the encoding named, é, ü and ß are converted to single bytes of the set's code page.
    // The quoted semicolon stays inside ANSWER_A.
    Outcome run = quizmake({"import", "--encoding", "WINDOWS-1252", base, path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(base + "1.DBF", 1, "LINE_1"), "Caf\x82 oder Tee?" + std::string(25, ' '));
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_A"), "Caf\x82; s\x81\xE1" + std::string(27, ' '));
    // The comma in "3,5" is not a separator in a semicolon file.
    EXPECT_EQ(field(base + "1.DBF", 1, "ANSWER_C"), "3,5" + std::string(33, ' '));
}

TEST_F(QuizmakeTest, RefusedImportsLeaveEveryFileAsItWas) {
    write("good.csv", good_csv);
    ASSERT_EQ(quizmake({"import", base, dir.file("good.csv")}).status, 0);
    const std::string header = "category,question,a,b,c,d,correct\n";
    // Each case is a file that must stop the whole import, with the message expected after its
    // path.
    struct Case {
        const char* name;
        std::string content;
        std::string error;  // after "quizmake: <file>: "
    } cases[] = {
        {"long.csv", header + "1,Ok?,a,b,c,d,A\n1," + std::string(60, 'x') + ",a,b,c,d,A\n",
         "line 3: the word \"" + std::string(60, 'x') + "\" is longer than a question line (39 characters)"},
        {"letter.csv", header + "1,Which?,a,b,c,d,E\n", "line 2: the correct answer is \"E\"; it must be a letter A to D"},
        {"quote.csv", header + "1,Which?,a,b,c,d,A\n1,\"Unclosed,a,b,c,d,A\n", "line 3: bad CSV: a quoted field is not closed"},
        {"euro.csv", header + "1,Which?,a,b,c,d,A\n3,Price?,5 \xE2\x82\xAC,4,3,2,A\n",
         "line 3: '\xE2\x82\xAC' (U+20AC) cannot be stored in this set (code page 437, United States); no code page a set can have holds it"},
        {"answer.csv", header + "4,Which?,a,b,c," + std::string(37, 'd') + ",A\n", "line 2: answer D is 37 characters long; at most 36 fit"},
        {"label.csv", header + "Cooking,Which?,a,b,c,d,A\n", "line 2: category \"Cooking\" is not 1 to 6 nor a label"},
        // Input that would drive the terminal is shown escaped, never sent raw.
        {"escape.csv", header + "\x1B]2;owned\x07,Which?,a,b,c,d,A\n",
         "line 2: category \"\\x1B]2;owned\\x07\" is not 1 to 6 nor a label"},
        {"raw.csv", header + "1,Which?,a,b,c,d,A\n\x9B" "31m,Which?,a,b,c,d,A\n",
         "line 3: the text is not UTF-8: name the encoding the file is in (--encoding WINDOWS-1252, say) or save it as \"CSV UTF-8\""},
        {"c1.csv", header + "\xC2\x9B" "31m,Which?,a,b,c,d,A\n", "line 2: category \"\\u009B31m\" is not 1 to 6 nor a label"},
        // Numbers that C's conversions would take or cannot hold.
        {"code.json", "{\"response_code\": 1e300, \"results\": []}", "line 1: response_code 1e300 is not a whole number from 0 to 999"},
        {"minus.json", "{\"response_code\": -1, \"results\": []}", "line 1: response_code -1 is not a whole number from 0 to 999"},
        {"half.json", "{\"response_code\": 0.5, \"results\": []}", "line 1: response_code 0.5 is not a whole number from 0 to 999"},
        {"failed.json", "{\"response_code\": 3, \"results\": []}", "line 1: the download failed (response_code 3)"},
        {"nan.json", "{\"response_code\": -nan, \"results\": []}", "line 1: bad JSON: a value that is not JSON"},
        {"inf.json", "{\"response_code\": -infinity}", "line 1: bad JSON: a value that is not JSON"},
        {"hex.json", "{\"response_code\": 0x10}", "line 1: bad JSON: a ',' or '}' is missing in an object"},
        {"huge.json", "{\"response_code\": 1e999}", "line 1: bad JSON: the number 1e999 is beyond what a double holds"},
        {"zero.json", "{\"response_code\": 00}", "line 1: bad JSON: a number with a leading zero"},
    };
    // One snapshot, taken after the good import, that every refused case must leave unchanged.
    auto before = set_bytes(base);
    for (const Case& c : cases) {
        std::string path = write(c.name, c.content);
        // The good file comes first: it must not be imported either.
        Outcome run = quizmake({"import", base, dir.file("good.csv"), path});
        EXPECT_EQ(run.status, 1) << c.name;
        // Checks both the file's own error and the closing "nothing imported".
        EXPECT_NE(run.err.find("quizmake: " + path + ": " + c.error), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing imported"), std::string::npos) << run.err;
        // Every byte of the error text is a newline or printable: none below 0x20, none 0x7F. The
        // escape and C1 cases above show that raw input is escaped before it is shown.
        for (unsigned char ch : run.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7F)) << c.name << ": a raw control character";
        // Even with several problems reported, no table, index or setting changed.
        EXPECT_EQ(set_bytes(base), before) << c.name;
    }
}

TEST_F(QuizmakeTest, AFailedWriteRestoresTheTablesWrittenBeforeIt) {
    // Category 1 gets one question, category 2 so many that its table passes
    // the file size limit: the write to category 2 fails after category 1 was written.
    std::string csv = "category,question,a,b,c,d,correct\n1,First?,a,b,c,d,A\n";
    for (int i = 0; i < 20; ++i) csv += "2,Question " + std::to_string(i) + "?,a,b,c,d,B\n";
    write("many.csv", csv);
    auto before = set_bytes(base);
    // Runs the import under a 3000-byte cap on file size. Table 1's small write succeeds first,
    // table 2's fails, and the snapshot proves table 1 was restored.
    Outcome run = quizmake_with_file_limit({"import", base, dir.file("many.csv")}, 3000);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("writing failed; every table is as it was before, nothing imported"), std::string::npos) << run.err;
    EXPECT_EQ(set_bytes(base), before);
}

TEST_F(QuizmakeTest, ImportReadsAtMost64MiBOfAFile) {
    auto before = set_bytes(base);
    // /dev/zero never ends. Reading stops at 64 MiB and the import is refused as one problem.
    Outcome endless = quizmake({"import", base, "/dev/zero"});
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err, "quizmake: /dev/zero: is larger than 64 MiB, the most quizmake reads from one file\n"
                           "quizmake: 1 problem; nothing imported\n");
    // set --file is capped the same way; neither command changed the set.
    Outcome settings = quizmake({"set", base, "--file", "/dev/zero"});
    EXPECT_EQ(settings.status, 1);
    EXPECT_EQ(settings.err, "quizmake: /dev/zero: is larger than 64 MiB, the most quizmake reads from one file\n");
    EXPECT_EQ(set_bytes(base), before);
}

// QUEST_NO is 5 digits wide: a category stops at record 99,999 instead of
// numbering the next ones "*****".
TEST_F(QuizmakeTest, ImportRefusesACategoryPastWhatQuestNoCanNumber) {
    // 99,998 records without writing them: the count in the header and a sparse file.
    std::string table = base + "1.DBF", bytes;
    // Reads table 1, whose header will be made to claim 99,998 records that were never written.
    ASSERT_TRUE(read_file(table, bytes));
    // Reads a little-endian 16-bit header field: offset 8 is the header length and offset 10 the
    // record length, as check and the other tests read them.
    auto le16 = [&](int at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
    const std::uint32_t records = 99'998;
    // Writes the count little-endian into header bytes 4 to 7.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(records >> (8 * i));
    ASSERT_TRUE(write_file(table, bytes));
    // Sizes the file to header + 99,998 × record length + 1 end-of-file byte. The file is sparse,
    // so no records are written out.
    ASSERT_EQ(truncate(table.c_str(), le16(8) + static_cast<off_t>(records) * le16(10) + 1), 0);

    write("two.csv", "category,question,a,b,c,d,correct\n1,One?,a,b,c,d,A\n1,Two?,a,b,c,d,A\n");
    auto before = set_bytes(base);
    // Two more would make 100,000, past the 99999 that five digits hold, so neither is imported
    // and the file names the table.
    Outcome two = quizmake({"import", base, dir.file("two.csv")});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, "quizmake: " + table + ": category 1 would hold 100000 questions; its QUEST_NO numbers at most 99999\n"
                       "quizmake: 1 problem; nothing imported\n");
    EXPECT_EQ(set_bytes(base), before);

    write("one.csv", "category,question,a,b,c,d,correct\n1,One?,a,b,c,d,A\n");
    // One more fits exactly and is numbered 99999, the last number QUEST_NO can show.
    ASSERT_EQ(quizmake({"import", base, dir.file("one.csv")}).status, 0);
    EXPECT_EQ(field(table, 99'999, "QUEST_NO"), "99999");
}

TEST_F(QuizmakeTest, ImportsTriviaDownloadsWithBalancedLetters) {
    std::string json = "{\"response_code\":0,\"results\":[\n"
                       "{\"type\":\"boolean\",\"category\":\"Words\",\"question\":\"Yes?\",\"correct_answer\":\"True\",\"incorrect_answers\":[\"False\"]}";
    for (int i = 0; i < 8; ++i) {
        // Eight four-answer questions whose category reaches table 5. The &amp; in each text must
        // arrive as a plain &.
        json += ",\n{\"type\":\"multiple\",\"category\":\"Entertainment: Words\",\"question\":\"Q" + std::to_string(i) +
                " &amp; more?\",\"correct_answer\":\"Right\",\"incorrect_answers\":[\"W1\",\"W2\",\"W3\"]}";
    }
    write("t.json", json + "]}");
    Outcome run = quizmake({"import", base, dir.file("t.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("t.json: question 1: question skipped: true/false"), std::string::npos);
    // Tallies which letter holds the right answer in each of the eight records, and checks that
    // this letter's field holds "Right".
    std::map<char, int> letters;
    for (int r = 1; r <= 8; ++r) {
        char letter = field(base + "5.DBF", r, "CORRECT")[0];
        letters[letter]++;
        EXPECT_EQ(field(base + "5.DBF", r, std::string("ANSWER_").append(1, letter).c_str()), "Right" + std::string(31, ' '));
    }
    // Eight questions spread exactly two per letter.
    EXPECT_EQ(letters, (std::map<char, int>{{'A', 2}, {'B', 2}, {'C', 2}, {'D', 2}}));
    // The entity &amp; is decoded to & before the text is stored.
    EXPECT_EQ(field(base + "5.DBF", 1, "LINE_1"), "Q0 & more?" + std::string(29, ' '));
    // The same download into an identical set gives identical tables.
    std::string other = dir.file("OTHER");
    // A second set labelled the same way. The same import must place letters identically, so
    // placement depends on the input alone.
    ASSERT_EQ(quizmake({"new", other}).status, 0);
    ASSERT_EQ(quizmake({"set", other, "CAT5=Words"}).status, 0);
    ASSERT_EQ(quizmake({"import", other, dir.file("t.json")}).status, 0);
    std::string mine, theirs;
    ASSERT_TRUE(read_file(base + "5.DBF", mine) && read_file(other + "5.DBF", theirs));
    EXPECT_EQ(mine.substr(4), theirs.substr(4));  // past the date of the last update
}

TEST_F(QuizmakeTest, ExportThenImportGivesTheSameTables) {
    write("good.csv", good_csv);
    ASSERT_EQ(quizmake({"import", base, dir.file("good.csv")}).status, 0);
    Outcome exported = quizmake({"export", base});
    ASSERT_EQ(exported.status, 0);
    // Export uses CRLF, joins wrapped lines back into one, and quotes fields with commas or line
    // breaks. It writes text back as UTF-8 (é as C3 A9), and category 5 carries its label after
    // the number.
    EXPECT_EQ(exported.out,
              "category,question,a,b,c,d,correct\r\n"
              "1,What is the chemical symbol for gold?,Au,Ag,Gd,Go,A\r\n"
              "2,Which river flows through the city of Cairo and on into the Mediterranean Sea?,Nile,Tigris,Jordan,Euphrates,A\r\n"
              "2,\"Which is spelt\nthe French way?\",Caf\xC3\xA9,Cafe,Kafe,Caff,A\r\n"
              "5: Words,\"Which word, of these four, is a verb?\",Table,Run,Blue,Soft,B\r\n");
    // Into a new set: the same tables, and label 5 named again though 3 and 4 have no questions.
    std::string copy = dir.file("COPY");
    // COPY is a new set, so its labels come only from what import reads in the exported CSV.
    ASSERT_EQ(quizmake({"new", copy}).status, 0);
    // -o writes to a file instead of standard output, and may come before the base.
    ASSERT_EQ(quizmake({"export", "-o", dir.file("out.csv"), base}).status, 0);
    Outcome imported = quizmake({"import", copy, dir.file("out.csv")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    for (int c = 1; c <= 6; ++c) {
        std::string a, b;
        ASSERT_TRUE(read_file(base + std::to_string(c) + ".DBF", a) && read_file(copy + std::to_string(c) + ".DBF", b));
        // Each table must match the original past its first four bytes.
        EXPECT_EQ(a.substr(4), b.substr(4)) << c;
        std::string label = "CAT" + std::to_string(c);
        // Every label matches, category 5's included, though 3 and 4 had no questions to carry
        // theirs.
        EXPECT_EQ(field(copy + ".CFG", 1, label.c_str()), field(base + ".CFG", 1, label.c_str())) << c;
    }
    // Exporting the copy reproduces the original CSV byte for byte, so the round trip loses
    // nothing.
    EXPECT_EQ(quizmake({"export", copy}).out, exported.out);
    // A category named two ways is refused rather than guessed.
    std::string other = dir.file("OTHER");
    ASSERT_EQ(quizmake({"new", other}).status, 0);
    write("two.csv", "category,question,a,b,c,d,correct\n2: Maths,One?,a,b,c,d,A\n2: Sums,Two?,a,b,c,d,A\n");
    Outcome two = quizmake({"import", other, dir.file("two.csv")});
    EXPECT_EQ(two.status, 1);
    EXPECT_NE(two.err.find("line 3: category 2 is named \"Sums\" here and \"Maths\" before"), std::string::npos) << two.err;
}

TEST_F(QuizmakeTest, SetChecksEveryValueAndWritesAllOrNothing) {
    // Field names are case-insensitive, 0x70 is read as hex, and TITLE's é is converted to the
    // set's code page.
    Outcome ok = quizmake({"set", base, "TITLE=Caf\xC3\xA9 quiz", "atrwindow=0x70", "CLEN2=15", "cat1=Science"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(field(base + ".CFG", 1, "TITLE"), "Caf\x82 quiz" + std::string(38, ' '));
    // 0x70 is 112, stored in decimal and right-aligned in three.
    EXPECT_EQ(field(base + ".CFG", 1, "ATRWINDOW"), "112");
    EXPECT_EQ(field(base + ".CFG", 1, "CLEN2"), "  15");
    EXPECT_EQ(field(base + ".CFG", 1, "CAT1"), "Science        ");
    auto before = set_bytes(base);
    // NAME=Fine is valid but is not written, since five other arguments fail. Errors are reported
    // in argument order, then "nothing changed".
    Outcome bad = quizmake({"set", base, "NAME=Fine", "CAT2=" + std::string(16, 'x'), "ATRNAME=256", "QUEST1PTR=2", "WDELAY3=-1", "LINE_1=x"});
    EXPECT_EQ(bad.status, 1);
    const std::string cfg = "quizmake: " + base + ".CFG: ";
    // QUEST1PTR's range is 1 to 1 because table 1 holds one record. The bound comes from the
    // table, not from a fixed limit.
    EXPECT_EQ(bad.err, cfg + "CAT2 holds at most 15 characters; \"" + std::string(16, 'x') + "\" has 16\n" +
                           cfg + "ATRNAME must lie from 0 to 255, not 256\n" +
                           cfg + "QUEST1PTR must lie from 1 to 1, not 2\n" +
                           cfg + "WDELAY3 must lie from 0 to 9999, not -1\n" +
                           cfg + "LINE_1 is not a field quizmake set changes (labels CAT1-CAT6, NAME, TITLE, colours ATRBORDER, "
                                 "ATRWINDOW, ATRBDROP, ATRNAME, melody notes CSOUND1, CLEN1, CDELAY1 ... VDELAY6, pointers "
                                 "QUEST1PTR-QUEST6PTR)\n" +
                           cfg + "nothing changed\n");
    EXPECT_EQ(set_bytes(base), before);
    write("settings.txt", "# demo\n\nNAME = From file\nnonsense\n");
    Outcome file = quizmake({"set", base, "--file", dir.file("settings.txt")});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "quizmake: " + dir.file("settings.txt") + ": line 4: \"nonsense\" is not FIELD=VALUE\n");
}

TEST_F(QuizmakeTest, ATitleLongerThanTheF1HintLeavesRoomForIsAcceptedWithAWarning) {
    // 37 characters is the most the hint leaves room for, and the longer title has 39.
    const std::string fits(37, 't'), too_long = std::string(37, 't') + "ly";
    const std::string warning = "warning: the title has 39 characters; the game's F1 hint covers all after the first 37 from the first miss on\n";
    Outcome short_one = quizmake({"set", base, "TITLE=" + fits});
    EXPECT_EQ(short_one.status, 0);
    EXPECT_EQ(short_one.err, "");
    // A 37-character title passes silently, and check has nothing to say about TITLE.
    EXPECT_EQ(quizmake({"check", base}).out.find("TITLE"), std::string::npos);

    // Trailing spaces are trimmed before counting, so the title counts as 39. It is stored padded
    // to the 47-wide field: 39 characters plus 8 spaces.
    Outcome long_one = quizmake({"set", base, "TITLE=" + too_long + "   "});
    EXPECT_EQ(long_one.status, 0);
    EXPECT_EQ(long_one.err, "quizmake: " + base + ".CFG: " + warning);
    EXPECT_EQ(field(base + ".CFG", 1, "TITLE"), too_long + std::string(8, ' '));
    Outcome check = quizmake({"check", base});
    // check repeats the same warning against record 1's TITLE.
    EXPECT_NE(check.out.find(base + ".CFG: record 1: TITLE: " + warning), std::string::npos) << check.out;
}

TEST_F(QuizmakeTest, CheckFindsBrokenQuestionsPointersAndIndexes) {
    // Eight questions in each of the six categories, 48 in all, with no problems.
    ASSERT_NO_FATAL_FAILURE(import_eight_each());
    EXPECT_EQ(quizmake({"check", base}).out, base + ": no problems; 48 questions\n");

    // Faults made behind quizmake's back, as a hand edit or another program would.
    TableHandle t = open_table((base + "3.DBF").c_str());
    go_record(2);
    replace_field(field_ref("CORRECT"), "E");
    write_record(2);
    go_record(5);
    replace_field(field_ref("ANSWER_D"), "A");
    write_record(5);
    select_table(t);
    close_table();
    // The pointer is set to 8 through quizmake, a valid record, and only then raised to 9 behind
    // its back together with ATRWINDOW.
    ASSERT_EQ(quizmake({"set", base, "QUEST4PTR=8"}).status, 0);
    open_table((base + ".CFG").c_str());
    go_record(1);
    replace_field(field_ref("QUEST4PTR"), 9.0);
    replace_field(field_ref("ATRWINDOW"), 0x1F);
    write_record(1);
    close_table();
    // go_record(0) with write_record(0) adds a new record, which check then calls record 1. With
    // no index open, neither index gets an entry.
    open_table((base + ".HOF").c_str());  // no index open: they miss the record
    go_record(0);
    replace_field(field_ref("NAME"), "ANNA  ");
    replace_field(field_ref("POINTS"), 120.0);
    write_record(0);
    close_table();

    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 1);
    // Faults come table by table: questions, then settings, then index entries, then the
    // out-of-step hall of fame. That makes six problems, and ATRWINDOW's warning is the one
    // warning.
    EXPECT_EQ(check.out, base + "3.DBF: record 2: CORRECT: the correct answer is \"E\"; it must be a letter A to D\n" +
                             base + "3.DBF: record 5: answers A and D are the same\n" +
                             base + ".CFG: record 1: QUEST4PTR: 9 is not a record of " + base + "4.DBF (1 to 8)\n" +
                             base + ".CFG: record 1: ATRWINDOW: warning: 0x1F is the spinner's highlight of category 3: the spinner will not show it\n" +
                             base + ".HPX: record 1: the record has no entry in the index\n" +
                             base + ".HNX: record 1: the record has no entry in the index\n" +
                             base + ".HOF: its indexes are out of step: quizmake reindex rebuilds them\n" +
                             base + ": 6 problems, 1 warning; 48 questions\n");
    // hof shows the hall as empty: the record the indexes lack is not listed.
    Outcome hof = quizmake({"hof", base});
    EXPECT_EQ(hof.out, "The hall of fame is empty.\n");

    // reindex rebuilds both indexes from the table and reports one record; check then has nothing
    // on .HPX.
    Outcome reindex = quizmake({"reindex", base});
    EXPECT_EQ(reindex.status, 0);
    EXPECT_EQ(reindex.err, "quizmake: " + base + ".HOF: 1 record indexed into " + base + ".HPX and " + base + ".HNX\n");
    EXPECT_EQ(quizmake({"check", base}).out.find(".HPX"), std::string::npos);
}

// A points index whose branch key is above the last key of the leaf it leads
// to, as the end of a game left one when a player's old total ended a leaf:
// check names the index, and reindex mends it.
TEST_F(QuizmakeTest, CheckFindsABranchKeyThatIsNotItsSubtreesLastAndReindexMendsIt) {
    ASSERT_NO_FATAL_FAILURE(import_eight_each());
    open_table((base + ".HOF").c_str());
    // Forty players with 10×n points are added with no index open, so the following reindex builds
    // the points index in record order.
    for (int n = 1; n <= 40; ++n) {
        go_record(0);
        replace_field(field_ref("NAME"), numbered_name("P", static_cast<unsigned long>(n)).c_str());
        replace_field(field_ref("POINTS"), 10.0 * n);
        write_record(0);
    }
    close_table();
    ASSERT_EQ(quizmake({"reindex", base}).status, 0);
    // Built in record order: the root (block 3) leads to leaves of 10..160 and 170..400.
    const std::string hpx = base + ".HPX";
    std::string bytes;
    ASSERT_TRUE(read_file(hpx, bytes));
    // The first header byte names block 3 as the root, as the comment above says.
    ASSERT_EQ(bytes[0], 3);
    // Offset 1548 in the file, 3×512 + 4 + 8. The test asserts the key there is 160.
    const std::size_t first_key = 3 * 512 + 4 + 8;
    ASSERT_EQ(bytes.substr(first_key, 8), double_key(160));
    // The root's first branch key becomes 170. That is higher than any key under it, the first key
    // of the next leaf.
    bytes.replace(first_key, 8, double_key(170));
    ASSERT_TRUE(write_file(hpx, bytes));

    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 1);
    // check names block 3, the stated key and the true last key, and also flags the hall of fame:
    // two problems.
    EXPECT_EQ(check.out, hpx + ": block 3: the branch key 170 is not the last key under it (160): other xBase programs "
                               "seeking 170 miss entries; quizmake reindex rebuilds the index\n" +
                             base + ".HOF: its indexes are out of step: quizmake reindex rebuilds them\n" + base +
                             ": 2 problems, 0 warnings; 48 questions\n");
    // A rebuild restores a clean report.
    ASSERT_EQ(quizmake({"reindex", base}).status, 0);
    EXPECT_EQ(quizmake({"check", base}).out, base + ": no problems; 48 questions\n");
}

// A record written behind the count that was never raised (another program, or
// a write cut off between the two): check names it, repair counts it.
// Another program may pad each record of a table beyond its fields (the
// header's record length says how far), or give a record length its fields do
// not fit in. Check reads the questions right either way, and says which it met.
TEST_F(QuizmakeTest, CheckTellsOfARecordLengthOtherThanTheFieldsTake) {
    ASSERT_NO_FATAL_FAILURE(import_eight_each());
    const std::string table = base + "2.DBF";
    std::string made;
    ASSERT_TRUE(read_file(table, made));
    // Little-endian 16-bit read from the header, as in the import test above.
    auto u16 = [&](std::size_t at) { return std::size_t{static_cast<unsigned char>(made[at])} | std::size_t{static_cast<unsigned char>(made[at + 1])} << 8; };
    const std::size_t header = u16(8), length = u16(10);
    // Precondition for reshaping: header, exactly eight records, and one end-of-file byte.
    ASSERT_EQ(made.size(), header + 8 * length + 1);
    const std::string longer = std::to_string(length + 3), shorter = std::to_string(length - 1), fields = std::to_string(length);
    struct Case {
        std::size_t stated;
        std::string padding;  // behind the fields in each record
        std::string finding;
    };
    const Case cases[] = {
        {length + 3, "pad", "records are " + longer + " bytes, as the header gives them: 3 more than the fields take, padding another program "
                            "added; they are read and written at that length, the padding kept"},
        {length - 1, "", "the header gives records of " + shorter + " bytes, fewer than the " + fields + " the fields take: they are read at " +
                             fields + ", as the fields lay them out; other programs may read them shifted"},
    };
    // Each case rewrites the table with its stated record length in header bytes 10 and 11, each
    // record followed by its padding, then 0x1A.
    for (const Case& c : cases) {
        std::string bytes = made.substr(0, header);
        bytes[10] = static_cast<char>(c.stated & 0xFF);
        bytes[11] = static_cast<char>(c.stated >> 8);
        // Stops before the end-of-file byte. With eight records, at = header + 7L still passes
        // (header + 8L < size), and the next step fails, so exactly eight are copied.
        for (std::size_t at = header; at + length < made.size(); at += length) bytes += made.substr(at, length) + c.padding;
        ASSERT_TRUE(write_file(table, bytes + "\x1A"));
        Outcome check = quizmake({"check", base});
        // Both cases are warnings only: status 0, and all 48 questions still read.
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.out, table + ": warning: " + c.finding + "\n" + base + ": 0 problems, 1 warning; 48 questions\n");
    }
}

TEST_F(QuizmakeTest, RepairSetsCountsFromTheFileAfterSayingWhat) {
    ASSERT_NO_FATAL_FAILURE(import_eight_each());
    // ANNA is added with both indexes open, BEN with neither.
    for (const char* name : {"ANNA  ", "BEN   "}) {
        open_table((base + ".HOF").c_str());
        if (name[0] == 'A') {  // BEN gets no index entries, as when cut off before them
            open_index((base + ".HPX").c_str());
            open_index((base + ".HNX").c_str());
        }
        go_record(0);
        replace_field(field_ref("NAME"), name);
        replace_field(field_ref("POINTS"), 50.0);
        write_record(0);
        close_table();
    }
    // Overwrites only the lowest byte of the header's record count, enough for counts below 256.
    auto set_count = [&](const std::string& file, char count) {
        std::string bytes;
        ASSERT_TRUE(read_file(file, bytes));
        bytes[4] = count;
        ASSERT_TRUE(write_file(file, bytes));
    };
    // The hall holds 2 records but is made to count 1, and table 3 holds 8 but counts 6.
    set_count(base + ".HOF", 1);
    set_count(base + "3.DBF", 6);

    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 1);
    for (std::string table : {base + "3.DBF: the file holds 8 whole records but the header counts 6",
                              base + ".HOF: the file holds 2 whole records but the header counts 1"}) {
        // Each undercounted table is named with what the file holds, its count, and that the game
        // will not write to it.
        EXPECT_NE(check.out.find(table + ": the game will not write to it (quizmake repair counts them)\n"), std::string::npos) << check.out;
    }

    auto before = set_bytes(base);
    const std::string said = "quizmake: " + base + "3.DBF: the header counts 6 records, the file holds 8 whole records: the count ";
    const std::string hof = "quizmake: " + base + ".HOF: the header counts 1 record, the file holds 2 whole records: the count ";
    // --dry-run states each change in "would" wording, including the index rebuild, and leaves
    // every byte.
    Outcome dry = quizmake({"repair", "--dry-run", base});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.err, said + "would become 8\n" + hof + "would become 2\n" + "quizmake: " + base +
                           ".HOF: its indexes would be rebuilt to take in the records\nquizmake: " + base + ": nothing changed (--dry-run)\n");
    EXPECT_EQ(set_bytes(base), before);

    // A name index the rebuild cannot write (a link in its place): the counts stay as they were too.
    const std::string hnx = base + ".HNX", victim = write("victim.txt", "keep me");
    // The name index is moved aside and a link to victim planted in its place. The rebuild cannot
    // open it, so the whole repair must fail, counts included.
    std::filesystem::rename(hnx, dir.file("HNX.kept"));
    ASSERT_EQ(symlink(victim.c_str(), hnx.c_str()), 0);
    Outcome failed = quizmake({"repair", base});
    EXPECT_EQ(failed.status, 1);
    const std::string told = "quizmake: " + hnx + ": Opening File (Too many levels of symbolic links)\nquizmake: writing failed; the counts are as they were\n";
    EXPECT_TRUE(failed.err.ends_with(told)) << failed.err;
    // Restores the real index and shows that the failed repair changed no file and left the
    // victim's text.
    std::filesystem::remove(hnx);
    std::filesystem::rename(dir.file("HNX.kept"), hnx);
    EXPECT_EQ(set_bytes(base), before);
    std::string kept;
    EXPECT_TRUE(read_file(victim, kept) && kept == "keep me");

    // Both counts are raised and both records indexed. The rebuild, made in the same change, reads
    // the raised count.
    Outcome repair = quizmake({"repair", base});
    EXPECT_EQ(repair.status, 0);
    // Both records indexed: the rebuild, in the same change, reads the new count.
    EXPECT_EQ(repair.err, said + "becomes 8\n" + hof + "becomes 2\n" + "quizmake: " + base + ".HOF: its indexes are rebuilt to take in the records\n" +
                              "quizmake: " + base + ".HOF: 2 records indexed into " + base + ".HPX and " + base + ".HNX\n");
    EXPECT_EQ(quizmake({"check", base}).out, base + ": no problems; 48 questions\n");
    // BEN and ANNA tie at 50 points, BEN listed first.
    EXPECT_EQ(quizmake({"hof", base}).out, "Place  Name      Points  Answered  Correct  Percent\n"
                                           "   1.  BEN           50         0        0        0\n"
                                           "   2.  ANNA          50         0        0        0\n");
    // A second repair finds every count right and says so without changing anything.
    EXPECT_EQ(quizmake({"repair", base}).err, "quizmake: " + base + ": every table's header counts all its records; nothing to repair\n");
}

TEST_F(QuizmakeTest, CheckWarnsWhenTheRightAnswersLeanOnOneLetter) {
    std::string csv = "category,question,a,b,c,d,correct\n";
    for (int c = 1; c <= 6; ++c) {
        // Category 2 gets five A's and one each of B, C and D; the others get two of each letter.
        // csv.size() makes every question text distinct.
        for (char letter : std::string(c == 2 ? "AAAAABCD" : "AABBCCDD")) csv += std::to_string(c) + ",Q" + std::to_string(csv.size()) + "?,a,b,c,d," + letter + "\n";
    }
    write("lean.csv", csv);
    ASSERT_EQ(quizmake({"import", base, dir.file("lean.csv")}).status, 0);
    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 0);
    // Only table 2 is warned, with its tally. A warning leaves check's status at 0.
    EXPECT_EQ(check.out, base + "2.DBF: CORRECT: warning: the right answers lean on A (A 5, B 1, C 1, D 1)\n" + base +
                             ": 0 problems, 1 warning; 48 questions\n");
}

TEST_F(QuizmakeTest, HofListsTheChampionsBestFirst) {
    // Records added the way the game adds them: with both indexes open.
    open_table((base + ".HOF").c_str());
    open_index((base + ".HPX").c_str());
    open_index((base + ".HNX").c_str());
    struct Row {
        const char* name;
        double points, correct, wrong;
    } rows[] = {{"ANNA  ", 120, 7, 2}, {"BEN   ", 480, 9, 1}, {"CLEO  ", 0, 0, 0}};
    for (const Row& r : rows) {
        go_record(0);
        replace_field(field_ref("NAME"), r.name);
        replace_field(field_ref("POINTS"), r.points);
        replace_field(field_ref("CORRECT"), r.correct);
        replace_field(field_ref("WRONG"), r.wrong);
        write_record(0);
    }
    close_table();
    Outcome hof = quizmake({"hof", base});
    EXPECT_EQ(hof.status, 0);
    // Answered is correct + wrong, and Percent is correct/answered rounded down: 7/9 → 77, 9/10 →
    // 90. CLEO, with none answered, shows 0.
    EXPECT_EQ(hof.out,
              "Place  Name      Points  Answered  Correct  Percent\n"
              "   1.  BEN          480        10        9       90\n"
              "   2.  ANNA         120         9        7       77\n"
              "   3.  CLEO           0         0        0        0\n");
    // Added with both indexes open, as the game adds records, so check says nothing about the hall
    // of fame.
    EXPECT_EQ(quizmake({"check", base}).out.find(".HOF"), std::string::npos);
}

// Hand-edited numbers far beyond any integer are read as the game reads them
// and shown pinned or in full, never through an undefined conversion.
TEST_F(QuizmakeTest, HugeHandEditedNumbersAreReadAsTheGameReadsThem) {
    open_table((base + ".CFG").c_str());
    go_record(1);
    // A numeric field is given exponent text, as a hand edit could leave it.
    replace_field(field_ref("ATRNAME"), "9e9");
    write_record(1);
    close_table();
    open_table((base + ".HOF").c_str());
    open_index((base + ".HPX").c_str());
    open_index((base + ".HNX").c_str());
    go_record(0);
    replace_field(field_ref("NAME"), "HUGE  ");
    // Points far past any integer, also written as exponent text.
    replace_field(field_ref("POINTS"), "9e99");
    replace_field(field_ref("CORRECT"), 3.0);
    replace_field(field_ref("WRONG"), 1.0);
    write_record(0);
    close_table();

    Outcome check = quizmake({"check", base});
    // 9e9 is read in full as 9000000000. check reports it as beyond 16 bits and warns that only
    // the low 8 bits count as a colour.
    EXPECT_NE(check.out.find("ATRNAME: 9000000000 does not fit a 16-bit number"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("ATRNAME: warning: only the low 8 bits of 9000000000 are a colour"), std::string::npos);
    // hof pins the points at 2147483647, the largest 32-bit signed value, and still shows 3 of 4
    // answered as 75.
    EXPECT_EQ(quizmake({"hof", base}).out,
              "Place  Name      Points  Answered  Correct  Percent\n"
              "   1.  HUGE   2147483647         4        3       75\n");
}

TEST(QuizmakeCommandLine, GivesHelpAndRefusesBadUsage) {
    // Each command's --help exits 0 and starts with that command's usage line.
    for (const char* command : {"new", "import", "export", "check", "set", "hof", "reindex", "repair", "template"}) {
        Outcome help = quizmake({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("usage: quizmake ") + command, 0), 0u) << help.out;
    }
    EXPECT_EQ(quizmake({"--help"}).out.rfind("usage: quizmake COMMAND", 0), 0u);
    // No arguments at all is a usage error, status 2.
    EXPECT_EQ(quizmake({}).status, 2);
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"frobnicate", "X"}, "quizmake: unknown command \"frobnicate\" (see quizmake --help)\n"},
        {{"check"}, "quizmake: PATH/BASE is missing (see --help)\n"},
        {{"check", "dir/.CFG"}, "quizmake: \"dir/.CFG\" has no base name: give PATH/BASE, such as games/SPORTS\n"},
        {{"new", "--forse", "X"}, "quizmake: unknown option --forse (see --help)\n"},
        {{"import", "X"}, "quizmake: no file to import (see --help)\n"},
        {{"import", "--category", "7", "X", "f.csv"}, "quizmake: --category takes a number from 1 to 6, not \"7\"\n"},
        {{"import", "--encoding=LATIN-99", "X", "f.csv"},
         "quizmake: --encoding \"LATIN-99\" is not an encoding iconv knows (iconv --list names them; WINDOWS-1252, "
         "WINDOWS-1250, WINDOWS-1251 and ISO-8859-2 are common)\n"},
        {{"hof", "X", "Y"}, "quizmake: unexpected argument Y (see --help)\n"},
        {{"set", "X"}, "quizmake: nothing to set: give FIELD=VALUE or --file FILE (see --help)\n"},
        {{"import", "--sheet"}, "quizmake: --sheet needs a value\n"},
        {{"template"}, "quizmake: FILE is missing (see --help)\n"},
        {{"template", "a.csv", "b.csv"}, "quizmake: unexpected argument b.csv (see --help)\n"},
        {{"template", "--force", "a.csv"}, "quizmake: unknown option --force (see --help)\n"},
        {{"template", "questions.docx"}, "quizmake: questions.docx: the name must end in .csv, .xlsx or .ods, which says what to write\n"},
    };
    // Every bad usage exits 2, not 1, and prints exactly its message.
    for (const Case& c : cases) {
        Outcome run = quizmake(c.args);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(QuizmakeCommandLine, NamesTheFileWhenASetIsMissing) {
    TempDir dir;
    Outcome run = quizmake({"export", dir.file("NONE")});
    EXPECT_EQ(run.status, 1);
    // A missing set fails with status 1, naming its .CFG and the failed open.
    EXPECT_EQ(run.err, "quizmake: " + dir.file("NONE.CFG") + ": Opening File\n");
}

// A set that still has a new set's labels takes its categories' names from the
// questions, in the order they first come; a set with labels only matches them.
TEST_F(QuizmakeTest, CategoryNamesBecomeTheLabelsOfASetWithoutThem) {
    const std::string header = "category,question,a,b,c,d,correct\n";
    std::string fresh = dir.file("CLASS");
    ASSERT_EQ(quizmake({"new", fresh}).status, 0);
    // Geography is the first new name and becomes 1; 3 stays a number; History becomes 2. The
    // lower-case geography matches the label already given.
    write("named.csv", header + "Geography,Q1?,a,b,c,d,A\n3,Q2?,a,b,c,d,A\nHistory,Q3?,a,b,c,d,A\ngeography,Q4?,a,b,c,d,A\n");
    Outcome run = quizmake({"import", fresh, dir.file("named.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The new labels are reported before the counts per category.
    EXPECT_EQ(run.err, "quizmake: " + fresh + ": categories named as the questions name them: 1 Geography, 2 History\n"
                       "quizmake: " + fresh + ": 4 questions imported (categories 1 to 6: 2, 1, 1, 0, 0, 0)\n");
    EXPECT_EQ(field(fresh + ".CFG", 1, "CAT2"), "History" + std::string(8, ' '));
    // Q4 went to category 1 as its second record, so the name matched regardless of case.
    EXPECT_EQ(field(fresh + "1.DBF", 2, "LINE_1"), "Q4?" + std::string(36, ' '));

    // Now that it has labels, a new name is no label of it.
    write("more.csv", header + "Music,Q5?,a,b,c,d,A\nHISTORY,Q6?,a,b,c,d,A\n");
    Outcome more = quizmake({"import", fresh, dir.file("more.csv")});
    EXPECT_EQ(more.status, 1);
    EXPECT_NE(more.err.find("line 2: category \"Music\" is not 1 to 6 nor a label"), std::string::npos) << more.err;

    struct Case {
        const char* rows;
        const char* problem;  // after "quizmake: <file>: "
    } refused[] = {
        {"A,Q1?,a,b,c,d,A\nB,Q2?,a,b,c,d,A\nC,Q3?,a,b,c,d,A\nD,Q4?,a,b,c,d,A\nE,Q5?,a,b,c,d,A\nF,Q6?,a,b,c,d,A\nG,Q7?,a,b,c,d,A\n",
         "line 8: category \"G\" would be a seventh name; a set has six categories"},
        {"Sixteen letters!,Q?,a,b,c,d,A\n", "line 2: category \"Sixteen letters!\" is longer than a label (15 characters)"},
    };
    int n = 0;
    for (const Case& c : refused) {
        // Each refused case gets its own new set, so labels from an earlier case do not interfere.
        std::string other = dir.file("OTHER" + std::to_string(++n));
        ASSERT_EQ(quizmake({"new", other}).status, 0);
        std::string path = write("bad.csv", header + c.rows);
        auto before = set_bytes(other);
        Outcome r = quizmake({"import", other, path});
        EXPECT_EQ(r.status, 1) << c.rows;
        EXPECT_EQ(r.err, "quizmake: " + path + ": " + c.problem + "\nquizmake: 1 problem; nothing imported\n");
        EXPECT_EQ(set_bytes(other), before) << c.rows;
    }

    // A name's letters the page lacks are refused as a question's are, with the
    // page that holds its row; --transliterate, as advised, makes the label plain.
    std::string polish = dir.file("POLISH");
    ASSERT_EQ(quizmake({"new", polish}).status, 0);
    // Łódź has letters that code page 437 lacks, and the question adds ż.
    std::string lodz = write("lodz.csv", header + "\u0141\u00f3d\u017a,Gdzie le\u017cy?,a,b,c,d,A\n");
    Outcome lacking = quizmake({"import", polish, lodz});
    EXPECT_EQ(lacking.status, 1);
    // The letters the page lacks are listed once each, with the code page that holds them. The
    // advice line comes after the "nothing imported" summary.
    EXPECT_EQ(lacking.err, "quizmake: " + lodz + ": line 2: category \"\u0141\u00f3d\u017a\": '\u0141', '\u017a', '\u017c' cannot be stored in "
                           "this set (code page 437, United States); Polish needs code page 852\nquizmake: 1 problem; nothing imported\n"
                           "quizmake: a set in code page 852 holds them: quizmake new --code-page 852 NAME makes one, quizmake convert "
                           "--code-page 852 " + polish + " rewrites this one; --transliterate stores their nearest plain letters instead\n");
    Outcome plain = quizmake({"import", "--transliterate", polish, lodz});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // With --transliterate the missing letters become plain L and z, while ó, which the page
    // holds, is kept as its byte.
    EXPECT_EQ(field(polish + ".CFG", 1, "CAT1"), "L\xA2" "dz" + std::string(11, ' '));
    EXPECT_EQ(field(polish + "1.DBF", 1, "LINE_1"), "Gdzie lezy?" + std::string(28, ' '));
}
