// The author's workbench commands end to end: list, edit, delete, show and the
// duplicate checks, on small game sets in a temporary directory.
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "data/table_layouts.h"
#include "disk_steps.h"
#include "formats/files.h"
#include "journal_bytes.h"
#include "unwritable_file.h"
#include "platform/tables/table_kit.h"
#include "questions/duplicates.h"
#include "questions/question_rewrite.h"
#include "quizmake_fixture.h"
#include "set/set_change.h"
#include "version.h"
#include "platform/store/store.h"

namespace {
// A table's bytes without its date of last update.
std::string undated(std::string bytes) {
    // Overwrites the three bytes from offset 1 with zeros, so two copies of a table that differ
    // only there compare equal. A string of three bytes or fewer comes back unchanged.
    if (bytes.size() > 3) bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// A champion added as the game adds one: with both indexes open.
void add_champion(const std::string& base, const char* name, double points) {
    // The table and then both of its index files are opened before the write, the way the game
    // adds a champion, so the hall of fame and its indexes end up as the game would leave them.
    open_table((base + ".HOF").c_str());
    open_index((base + ".HPX").c_str());
    open_index((base + ".HNX").c_str());
    // Record 0 serves both to position and to write. The hand-made table further down shows that
    // this pairing appends one new record per pass, so here the champion becomes a new record.
    go_record(0);
    replace_field(field_ref("NAME"), name);
    replace_field(field_ref("POINTS"), points);
    write_record(0);
    close_table();
}

// Each workbench test starts from the fixture's set, named by base, with good.csv already
// imported. Judging by the listings below, that set holds questions in categories 1, 2 and 5, and
// categories 3, 4 and 6 start empty.
class WorkbenchTest : public QuizmakeTest {
protected:
    void SetUp() override {
        QuizmakeTest::SetUp();
        write("good.csv", good_csv);
        // An ASSERT inside SetUp stops the test when the import fails, so no test body runs
        // against a set that never got its questions.
        ASSERT_EQ(quizmake({"import", base, dir.file("good.csv")}).status, 0);
    }
};
}  // namespace

TEST_F(WorkbenchTest, ListMarksTheNextQuestionAndItsCsvImportsBack) {
    // Category 2's pointer is moved to its second record. In the table below, the mark therefore
    // sits on row 2/2 and not on 2/1, while categories 1 and 5 are marked on record 1.
    ASSERT_EQ(quizmake({"set", base, "QUEST2PTR=2"}).status, 0);
    Outcome table = quizmake({"list", "--table", base});
    ASSERT_EQ(table.status, 0) << table.err;
    // The --table form pads every column to its widest cell and ends with a line that explains the
    // mark. Empty categories give no rows.
    EXPECT_EQ(table.out,
              "   Cat  Rec  Question                                                                        A      B       C       D          Right\n"
              ">  1    1    What is the chemical symbol for gold?                                           Au     Ag      Gd      Go         A\n"
              "   2    1    Which river flows through the city of Cairo and on into the Mediterranean Sea?  Nile   Tigris  Jordan  Euphrates  A\n"
              ">  2    2    Which is spelt the French way?                                                  Caf\xC3\xA9   Cafe    Kafe    Caff       A\n"
              ">  5    1    Which word, of these four, is a verb?                                           Table  Run     Blue    Soft       B\n"
              "> the question its category asks next\n");
    // Not to a terminal: CSV, and a category chosen by its label.
    Outcome words = quizmake({"list", base, "words"});
    // When the output is not a terminal, the listing is CSV with CRLF line ends. The next column
    // holds * on the record the pointer names, and a question that contains commas is quoted.
    EXPECT_EQ(words.out, "category,record,next,question,a,b,c,d,correct\r\n"
                         "5,1,*,\"Which word, of these four, is a verb?\",Table,Run,Blue,Soft,B\r\n");
    // The full CSV listing is imported into a new set. Comparing the two exports shows that the
    // record, next and category columns do not stop a listing from importing back.
    Outcome csv = quizmake({"list", base});
    write("listed.csv", csv.out);
    std::string copy = dir.file("COPY");
    ASSERT_EQ(quizmake({"new", copy}).status, 0);
    ASSERT_EQ(quizmake({"import", copy, dir.file("listed.csv")}).status, 0);
    ASSERT_EQ(quizmake({"set", copy, "CAT5=Words"}).status, 0);  // a listing carries no labels
    // The exports are compared as whole texts, so any question, answer, letter or label lost on
    // the way through a listing would show up here.
    EXPECT_EQ(quizmake({"export", copy}).out, quizmake({"export", base}).out);
    // A pointer beyond the table is named, since no row can carry its mark.
    ASSERT_EQ(quizmake({"set", base, "QUEST1PTR=1"}).status, 0);
    // The pointer is written straight into record 1 of the settings table rather than through
    // quizmake set. Category 5 has a single question, so 7 lies beyond it.
    open_table((base + ".CFG").c_str());
    go_record(1);
    replace_field(field_ref("QUEST5PTR"), 7.0);
    write_record(1);
    close_table();
    // With the pointer outside the table, no row carries the > mark, and the last line names the
    // record instead of explaining the mark.
    EXPECT_EQ(quizmake({"list", "--table", base, "5"}).out,
              "   Cat  Rec  Question                               A      B    C     D     Right\n"
              "   5    1    Which word, of these four, is a verb?  Table  Run  Blue  Soft  B\n"
              "Category 5 asks next record 7, which it does not have.\n");
}

TEST_F(WorkbenchTest, ListRefusesACategoryItDoesNotKnow) {
    Outcome run = quizmake({"list", base, "Cooking"});
    // Status 2 marks a mistake in the command line, as with the extra argument below. The message
    // lists every category's number with its label, including the label Words for category 5.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quizmake: category \"Cooking\" is not 1 to 6 nor a label (labels: 1 Category 1, 2 Category 2, "
                       "3 Category 3, 4 Category 4, 5 Words, 6 Category 6)\n");
    EXPECT_EQ(quizmake({"list", base, "1", "2"}).err, "quizmake: unexpected argument 2 (see --help)\n");
}

namespace {
// Builds the list of new records that follow_pointer takes. Each entry carries only its old record
// number (0 for a new question), and the rest of it is left empty.
std::vector<NewRecord> continuing(std::vector<std::int32_t> from) {
    std::vector<NewRecord> records;
    for (std::int32_t f : from) records.push_back({f, {}});
    return records;
}
}  // namespace

// Traced: for pointer 4 of 5 with new records {0,2,0}, old record 4 is gone and so is old 5. Going
// round from old 1, old 2 is the first that is left, and it sits at new position 2. For pointer 3
// of 5 with {0,0,1,2,3,4,5}, old 3 is at new position 5.
TEST(FollowPointer, StaysOnItsQuestionOrGoesToTheNextThatIsLeft) {
    struct Case {
        std::int32_t pointer, old_count;
        std::vector<std::int32_t> from;  // the old record of each new one, 0 for new
        std::int32_t expected;
        const char* what;
    } cases[] = {
        {3, 5, {1, 2, 3, 4, 5}, 3, "nothing changed"},
        {3, 5, {2, 3, 4, 5}, 2, "an earlier question deleted: it moves up with its question"},
        {3, 5, {0, 0, 1, 2, 3, 4, 5}, 5, "questions added before it"},
        {3, 5, {5, 4, 3, 2, 1}, 3, "the order reversed"},
        {3, 5, {1, 2, 4, 5}, 3, "its question deleted: the one after it"},
        {5, 5, {2, 3, 4}, 1, "the last deleted: round to the first that is left"},
        {4, 5, {0, 2, 0}, 2, "going round finds record 2"},
        {2, 3, {0, 0}, 1, "every old question gone"},
        {0, 3, {1, 2, 3}, 1, "a pointer of 0 names no question"},
        {9, 3, {1, 2, 3}, 1, "nor does one beyond the table"},
    };
    // Each case carries its own description, so a failure names the case instead of only the
    // numbers.
    for (const Case& c : cases) EXPECT_EQ(follow_pointer(c.pointer, c.old_count, continuing(c.from)), c.expected) << c.what;
}

TEST_F(WorkbenchTest, DeleteRewritesTheTableAndKeepsThePointerOnItsQuestion) {
    std::string csv = "category,question,a,b,c,d,correct\n";
    // Five numbered questions, Q1? to Q5?, go into category 3, which is empty in the set-up, so
    // they become its records 1 to 5.
    for (int i = 1; i <= 5; ++i) csv += "3,Q" + std::to_string(i) + "?,a,b,c,d,A\n";
    write("five.csv", csv);
    ASSERT_EQ(quizmake({"import", base, dir.file("five.csv")}).status, 0);
    ASSERT_EQ(quizmake({"set", base, "QUEST3PTR=2"}).status, 0);
    // A champion is added so that the hall of fame and its indexes hold a record whose bytes the
    // comparison below can see kept.
    add_champion(base, "ANNA  ", 120);
    auto before = set_bytes(base);

    // The record list names 3 twice and then the range 3-4. A record given more than once is
    // deleted once, so only records 3 and 4 go, leaving Q1?, Q2? and Q5?.
    Outcome run = quizmake({"delete", base, "3", "3", "3-4"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The pointer named record 2 (Q2?), which sits before both deleted records, so it stays at 2.
    EXPECT_EQ(run.err, "quizmake: " + base + "3.DBF: 3 questions (were 5); the next is record 2\n");
    EXPECT_EQ(quizmake({"list", base, "3"}).out, "category,record,next,question,a,b,c,d,correct\r\n"
                                                  "3,1,,Q1?,a,b,c,d,A\r\n"
                                                  "3,2,*,Q2?,a,b,c,d,A\r\n"
                                                  "3,3,,Q5?,a,b,c,d,A\r\n");
    // QUEST_NO follows the record's new position: Q5? was number 5 and is now record 3, holding 3
    // right-aligned in its field.
    EXPECT_EQ(field(base + "3.DBF", 3, "QUEST_NO"), "    3");
    // The settings (but for the date of the last update), the other categories
    // and the hall of fame with its indexes are untouched.
    auto after = set_bytes(base);
    // Every file other than the edited category is compared with its date bytes blanked. This
    // allows the update date to change but nothing else, the settings table included.
    for (const auto& [file, bytes] : before) {
        if (file != base + "3.DBF") {
            EXPECT_EQ(undated(after[file]), undated(bytes)) << file;
        }
    }

    // An earlier question deleted: the pointer moves up with its question.
    ASSERT_EQ(quizmake({"delete", base, "3", "1"}).status, 0);
    // The table was Q1?, Q2?, Q5? with the pointer on Q2? at record 2. Deleting record 1 moves Q2?
    // to record 1, and the pointer follows it there.
    EXPECT_EQ(field(base + ".CFG", 1, "QUEST3PTR"), "    1");
    // The question it names deleted: on to the next, from the last round to the first.
    ASSERT_EQ(quizmake({"set", base, "QUEST3PTR=2"}).status, 0);
    ASSERT_EQ(quizmake({"delete", base, "3", "2"}).status, 0);
    // Q5? is deleted and no later question is left, so the pointer goes round to the first that is
    // left, record 1.
    EXPECT_EQ(field(base + ".CFG", 1, "QUEST3PTR"), "    1");
    // LINE_1 is padded with blanks to its width, so Q2? (3 characters) carries 36 blanks after it.
    EXPECT_EQ(field(base + "3.DBF", 1, "LINE_1"), "Q2?" + std::string(36, ' '));
}

TEST_F(WorkbenchTest, DeleteKeepsTheBytesOfTheQuestionsItKeeps) {
    // A hand-made table: a field of the author's own and a CORRECT that says more than the letter.
    std::vector<FieldSpec> layout = question_layout();
    // A field the workbench does not know is added, and CORRECT is widened to 9 so it can hold
    // more than a letter. Delete has to copy such fields through unchanged.
    layout.push_back({"SOURCE", 'C', 12});
    for (FieldSpec& f : layout) {
        if (f.name == "CORRECT") f.width = 9;
    }
    // The layout passed to create_table decides the record width, so the two records written below
    // carry the SOURCE field and the wide CORRECT.
    TableHandle t = create_table((base + "4.DBF").c_str(), layout);
    for (const char* text : {"First?", "Second?"}) {
        go_record(0);
        replace_field(field_ref("LINE_1"), text);
        for (const char* answer : {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"}) replace_field(field_ref(answer), answer);
        replace_field(field_ref("CORRECT"), "b) Berlin");
        replace_field(field_ref("SOURCE"), "atlas p. 12");
        // Both records are given QUEST_NO 7, so the 1 expected after the delete can only come from
        // renumbering by position.
        replace_field(field_ref("QUEST_NO"), 7.0);
        write_record(0);
    }
    // The handle is selected before close_table, so the table closed is the one created here.
    select_table(t);
    close_table();
    ASSERT_EQ(quizmake({"delete", base, "4", "1"}).status, 0);
    EXPECT_EQ(field(base + "4.DBF", 1, "CORRECT"), "b) Berlin");
    // SOURCE is 12 wide, so the 11 characters of its text come back with one trailing blank.
    EXPECT_EQ(field(base + "4.DBF", 1, "SOURCE"), "atlas p. 12 ");
    EXPECT_EQ(field(base + "4.DBF", 1, "LINE_1"), "Second?" + std::string(32, ' '));
    EXPECT_EQ(field(base + "4.DBF", 1, "QUEST_NO"), "    1");
}

TEST_F(WorkbenchTest, AFailedDeleteLeavesEveryFileAsItWas) {
    // Files cannot grow beyond 300 bytes: the question table's old bytes
    // cannot be kept aside in the journal. (The settings table is left as it
    // was: the pointer does not move, and unchanged bytes are not written.)
    auto before = set_bytes(base);
    // With the size limit in place, the write of the question table fails. Status 1 is a failure
    // during the work, unlike the status 2 of a command-line mistake.
    Outcome run = quizmake_with_file_limit({"delete", base, "2", "1"}, 300);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("writing failed; nothing changed"), std::string::npos) << run.err;
    FileSet set;
    std::string error;
    // set_from_argument turns base into the set of files it names and writes a reason into error
    // when it cannot.
    ASSERT_TRUE(set_from_argument(base, set, error));
    ASSERT_TRUE(finish_unfinished_change(set));  // as the next quizmake or game does
    // The whole set is compared byte for byte, dates included, so even the date of last update
    // must be as it was.
    EXPECT_EQ(set_bytes(base), before);
}

// A log in the first layout, as an earlier version left it with a change its
// tables lack: a reading command brings the set up to date through the
// upgrade (no warning), check finds nothing wrong with the log, and no log is left.
TEST_F(WorkbenchTest, ALogInTheFirstLayoutIsUpgradedByTheNextCommand) {
    // The hall of fame is read first so the log record can name it at its present size. This
    // leaves the file's length unchanged and only replaces eight bytes at offset 12.
    std::string hof;
    ASSERT_TRUE(read_file(base + ".HOF", hof));
    const std::string log = base + ".WAL";
    ASSERT_TRUE(write_file(log, unmarked_log_header(3) + log_record(3, {{"TEST.HOF", hof.size(), hof.size(), {{12, "NEWBYTES"}}}})));
    // The set is marked unfinished, as a command left halfway leaves it, so the next command has
    // to deal with the log before it reads.
    ASSERT_TRUE(table_set_unfinished(base.c_str()));
    Outcome shown = quizmake({"hof", base});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err.find("warning"), std::string::npos) << shown.err;
    Outcome checked = quizmake({"check", base});
    // check's output does not mention the log at all, which shows the upgrade left nothing for it
    // to find.
    EXPECT_EQ(checked.out.find(".WAL"), std::string::npos) << checked.out;
    std::string now;
    ASSERT_TRUE(read_file(base + ".HOF", now));
    // The eight bytes from the log are now in the table: the change it held was written through,
    // not dropped.
    EXPECT_EQ(now.substr(12, 8), "NEWBYTES");
    EXPECT_FALSE(is_there(log));
}

// What stops the set at TEST.JNL: every command refuses the set, saying what
// to do; check explains it; repair --set-aside-journal tells what it held and
// moves it aside. The set then opens, and nothing outside it was touched.
TEST_F(WorkbenchTest, AJournalThatStopsTheSetIsExplainedAndSetAside) {
    namespace fs = std::filesystem;
    using testing::HasSubstr;
    // notes.txt lies beside the set but is not part of it. The journal that names it must never
    // cut it, and the end of each case checks its text.
    const std::string journal = base + ".JNL", notes = write("notes.txt", "my notes\n");
    std::string hof;
    ASSERT_TRUE(read_file(base + ".HOF", hof));
    // The inner lambda copies the bytes, so each case keeps its own journal content after the
    // temporary passed to planted is gone. The journal path is captured by reference.
    const auto planted = [&](const std::string& bytes) { return [&, bytes] { ASSERT_TRUE(write_file(journal, bytes)); }; };
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string explained;  // check's finding, after "TEST.JNL: "
        std::string held;       // one line of what repair --set-aside-journal tells, after "TEST.JNL: "
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0); },
         "a FIFO lies there and cannot be used as the set's journal: is a FIFO, not a journal",
         "a FIFO; it cannot be used: Is a FIFO, not a journal"},
        {"a journal that would cut notes.txt to nothing", planted(journal_bytes("", {{"notes.txt", 0, {}}})),
         "a file of 47 bytes lies there and cannot be used as the set's journal: names notes.txt, which is not a file of the set",
         "it would put back notes.txt as 0 bytes, 0 bytes of it in 0 ranges"},
        {"a journal of a change the game does not know",
         planted(journal_bytes("quiz end of game 9\nwhatever", {{"TEST.HOF", hof.size(), {{0, hof.substr(0, 4)}}}})),
         "holds a change that could not be finished (its intent begins \"quiz end of game 9\")",
         "it would put back TEST.HOF as " + std::to_string(hof.size()) + " bytes, 4 bytes of it in 1 range: 0-3"},
    };
    // Collects every file in the directory whose name begins with TEST.JNL.bad-, which is how the
    // journal is named once repair has moved it aside.
    const auto set_aside = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("TEST.JNL.bad-", 0) == 0) names.push_back(e.path().string());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove is harmless when nothing lies there, so every case starts with no journal before
        // it plants its own.
        fs::remove(journal);  // the spent one the import left
        c.plant();
        Outcome listed = quizmake({"list", base});
        EXPECT_EQ(listed.status, 1);
        // A reading command such as list refuses the set with status 1, names the journal and
        // gives the repair command to run.
        EXPECT_THAT(listed.err, HasSubstr(journal + ": Journal File cannot be Used"));
        EXPECT_THAT(listed.err, HasSubstr("quizmake repair --set-aside-journal " + base));
        Outcome checked = quizmake({"check", base});
        EXPECT_EQ(checked.status, 1);
        EXPECT_THAT(checked.out, HasSubstr(journal + ": " + c.explained + "; the game and quizmake refuse the set until "
                                                                         "quizmake repair --set-aside-journal " + base + " moves it aside\n"));
        // The dry run tells what the journal held in the same words as the real run, but it must
        // leave the journal where it lies.
        Outcome dry = quizmake({"repair", "--dry-run", "--set-aside-journal", base});
        EXPECT_EQ(dry.status, 0);
        EXPECT_THAT(dry.err, HasSubstr("quizmake: " + journal + ": " + c.held + "\n"));
        EXPECT_TRUE(is_there(journal));

        // lstat does not follow links and reports on the FIFO itself. The inode kept here shows
        // below whether the file was renamed as it lay or copied.
        struct stat planted_there {};
        ASSERT_EQ(::lstat(journal.c_str(), &planted_there), 0);
        Outcome moved = quizmake({"repair", "--set-aside-journal", base});
        EXPECT_EQ(moved.status, 0) << moved.err;
        EXPECT_THAT(moved.err, HasSubstr("quizmake: " + journal + ": " + c.held + "\n"));
        EXPECT_FALSE(is_there(journal));
        const std::vector<std::string> aside = set_aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_THAT(moved.err, HasSubstr(journal + ": moved aside to " + aside[0] + "; the set opens without it\n"));
        struct stat there_now {};
        ASSERT_EQ(::lstat(aside[0].c_str(), &there_now), 0);
        EXPECT_EQ(there_now.st_ino, planted_there.st_ino) << "moved as it lay";
        // The set-aside file is removed so that the next case again finds exactly one
        // TEST.JNL.bad- file.
        fs::remove(aside[0]);

        // With the journal gone the set opens again. notes.txt still holds its text, even after
        // the case whose journal would have cut it to 0 bytes.
        EXPECT_EQ(quizmake({"list", base}).status, 0);
        std::string notes_now;
        EXPECT_TRUE(read_file(notes, notes_now));
        EXPECT_EQ(notes_now, "my notes\n");
    }
    // Every planted journal has been moved aside, so repair now finds nothing and still ends with
    // status 0.
    Outcome nothing = quizmake({"repair", "--set-aside-journal", base});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.err, "quizmake: " + journal + ": no journal is waiting; nothing to set aside\n");
}

// A log that cannot be used here: one whose record names a file outside the
// set, by a path or by a plain name, or one holding a change in a folder that
// cannot be written (read-only media). Every command that only reads the set
// says so alike and shows the tables as they stand; the lock refuses it with
// what to do; nothing outside the set is touched.
TEST_F(WorkbenchTest, ALogThatCannotBeUsedIsSaidAlikeByTheReaders) {
    using testing::HasSubstr;
    // Three logs that cannot be used. The first two name files outside the set, one by a relative
    // path and one by a plain name. The third names the hall of fame, but its folder is made
    // unwritable.
    const std::string log = base + ".WAL", notes = write("notes.txt", "my notes\n");
    std::string hof;
    ASSERT_TRUE(read_file(base + ".HOF", hof));
    // Each reader's warning ends with this clause, because it goes on to show the tables without
    // the log's changes.
    const std::string without = "; what follows is the tables without its changes\n";
    const struct {
        const char* named;
        bool read_only;
        std::string warning, refusal;  // what the readers say, and what the lock says
    } cases[] = {
        {"../x", false, log + " cannot be used as the set's log (quizmake check " + base + " says why)" + without,
         "quizmake repair --set-aside-journal " + base},
        {"notes.txt", false, log + " cannot be used as the set's log (quizmake check " + base + " says why)" + without,
         "quizmake repair --set-aside-journal " + base},
        {"TEST.HOF", true,
         "TEST.WAL holds 1 change not yet in the tables, and its folder cannot be written: copy the set to a folder "
         "you can write and run quizmake check there" + without,
         "TEST.WAL holds 1 change not yet in the tables, and its folder cannot be written: copy the set to a folder "
         "you can write and run quizmake check there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const std::uint64_t size = hof.size();
        // For the outside names, the record gives the sizes 0 and 2 and the bytes XY, so applying
        // it would create or change a file outside the set. For TEST.HOF, it keeps the size and
        // writes back the file's own first byte, so even an applied change would leave the file as
        // it is.
        ASSERT_TRUE(write_file(log, log_header(1) + log_record(1, {{c.named, c.read_only ? size : 0, c.read_only ? size : 2,
                                                                     {{0, c.read_only ? hof.substr(0, 1) : "XY"}}}})));
        // The unwritable folder is held in an optional, so it exists only for the read-only case
        // and ends at reset() at the bottom of the loop.
        std::optional<UnwritableFile> locked;
        if (c.read_only) {
            locked.emplace(std::filesystem::path(base).parent_path().string());
            ASSERT_TRUE(locked->ok());
        }
        for (const char* command : {"hof", "show", "list", "export"}) {
            SCOPED_TRACE(command);
            Outcome read = quizmake({command, base});
            EXPECT_EQ(read.status, 0);
            // Only the first line of the error output is compared. If there were no newline,
            // find's npos plus 1 would wrap to 0 and give an empty string, which fails the
            // comparison.
            EXPECT_EQ(read.err.substr(0, read.err.find('\n') + 1), "quizmake: warning: " + c.warning);
            // A reader still shows the tables: its output is not empty even with the warning.
            EXPECT_FALSE(read.out.empty());
        }
        // set takes the lock, so here the log is refused: status 1 and the refusal text of the
        // case.
        Outcome set = quizmake({"set", base, "NAME=Other"});
        EXPECT_EQ(set.status, 1);
        EXPECT_THAT(set.err, HasSubstr(c.refusal));
        if (c.read_only) {
            // check says it as a problem, and never that the tables hold the change.
            Outcome checked = quizmake({"check", base});
            EXPECT_EQ(checked.status, 1);
            EXPECT_THAT(checked.out, HasSubstr(log + ": " + c.refusal));
            // Standard output and error are searched together, so check never claims in either
            // place that the log's change reached the tables.
            EXPECT_THAT(checked.out + checked.err, testing::Not(HasSubstr("written to the tables")));
        }
        // The folder is made writable again before the log is removed, because removing a file
        // needs a writable folder.
        locked.reset();
        std::filesystem::remove(log);
    }
    std::string notes_now, hof_now;
    EXPECT_TRUE(read_file(notes, notes_now));
    EXPECT_EQ(notes_now, "my notes\n");
    EXPECT_TRUE(read_file(base + ".HOF", hof_now));
    EXPECT_EQ(hof_now, hof);
    // No file named x appears in the temporary directory, so the ../x record was not applied
    // there.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
}

// Category 2 holds records 1 and 2 in the set-up, so 3 and 0 lie outside it.
TEST_F(WorkbenchTest, DeleteRefusesRecordsTheCategoryLacks) {
    auto before = set_bytes(base);
    struct Case {
        std::vector<std::string> records;
        int status;
        std::string err;
    } cases[] = {
        {{"1", "3"}, 1, base + "2.DBF: has no record 3 (its records are 1 to 2)\nquizmake: " + base + "2.DBF: nothing deleted\n"},
        {{"0"}, 1, base + "2.DBF: has no record 0 (its records are 1 to 2)\nquizmake: " + base + "2.DBF: nothing deleted\n"},
        {{"x"}, 2, "\"x\" is not a record number nor a range such as 4-7 (see --help)\n"},
        {{"2-1"}, 2, "\"2-1\" is not a record number nor a range such as 4-7 (see --help)\n"},
        {{"-1"}, 2, "unknown option -1 (see --help)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"delete", base, "2"};
        args.insert(args.end(), c.records.begin(), c.records.end());
        Outcome run = quizmake(args);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, "quizmake: " + c.err);
    }
    EXPECT_EQ(quizmake({"delete", base, "2"}).err, "quizmake: give a category and the records to delete (see --help)\n");
    // After all the refused deletes, the set is byte for byte as before, dates included.
    EXPECT_EQ(set_bytes(base), before);
}

TEST(QuestionKey, IgnoresCaseAndRunsOfBlanks) {
    // The key is upper-cased, with leading and trailing blanks dropped and each run of blanks or
    // newlines reduced to a single blank.
    EXPECT_EQ(question_key("  Which city is\nthe  capital of FRANCE? ", cp437_page), "WHICH CITY IS THE CAPITAL OF FRANCE?");
    std::string lines[3] = {"Which city is the", "capital of", "France?"};
    // A question given as three lines gets the same key as that text on one line, so a question
    // split differently across the lines still counts as the same.
    EXPECT_EQ(question_key(lines, cp437_page), question_key("which city is the capital of france?", cp437_page));
    EXPECT_NE(question_key("Which city?", cp437_page), question_key("Which cities?", cp437_page));
    // earlier_same gives, for each entry, the index of its first earlier equal entry, or npos. The
    // sixth entry A points to 0, not to the A at 2.
    EXPECT_EQ(earlier_same({"A", "B", "A", "C", "B", "A"}),
              (std::vector<std::size_t>{std::string::npos, std::string::npos, 0, std::string::npos, 1, 0}));
    // A letter and its capital in each page: the same byte pair means other letters in another page.
    struct Case {
        int page_number;
        const char* small;
        const char* capital;
    } cases[] = {
        {437, "Caf\x82 au lait?", "CAF\x90 AU LAIT?"},       // é, É
        {852, "\x88\xA2" "d\xAB?", "\x9D\xE0" "D\x8D?"},  // łódź, ŁÓDŹ
        {866, "\xAC\xAE\xE1\xAA\xA2\xA0?", "\x8C\x8E\x91\x8A\x82\x80?"},  // москва, МОСКВА
    };
    for (const Case& c : cases) {
        // value() throws if the number names no known page, which fails the test instead of going
        // on with no page.
        int page = code_page_of_number(c.page_number).value();
        EXPECT_EQ(question_key(c.small, page), question_key(c.capital, page)) << c.page_number;
    }
    const int cyrillic = code_page_of_number(866).value();
    EXPECT_NE(question_key("\x82", cyrillic), question_key("\x90", cyrillic));  // В and Р, where code page 437 has é and É
}

TEST_F(WorkbenchTest, ImportRefusesQuestionsTheSetOrTheFilesAlreadyHave) {
    auto before = set_bytes(base);
    // good.csv is imported a second time. All four of its questions are found in the set, each
    // with the table and record that holds it.
    Outcome again = quizmake({"import", base, dir.file("good.csv")});
    EXPECT_EQ(again.status, 1);
    const std::string good = "quizmake: " + dir.file("good.csv") + ": ";
    EXPECT_EQ(again.err, good + "line 2: the question is already in the set (" + base + "1.DBF record 1)\n" +
                             good + "line 3: the question is already in the set (" + base + "5.DBF record 1)\n" +
                             good + "line 4: the question is already in the set (" + base + "2.DBF record 1)\n" +
                             good + "line 5: the question is already in the set (" + base + "2.DBF record 2)\n" +
                             "quizmake: 4 problems; nothing imported\n"
                             "quizmake: --allow-duplicates imports questions the set already has\n");
    EXPECT_EQ(set_bytes(base), before);

    write("one.csv", "category,question,a,b,c,d,correct\n"
                     "3,Which metal is liquid at room temperature?,Mercury,Tin,Lead,Zinc,A\n"
                     "4,\"WHICH metal is liquid\nat  room temperature?\",Mercury,Tin,Lead,Iron,A\n");
    write("two.csv", "category,question,a,b,c,d,correct\n"
                     "3,which metal is liquid at room temperature?,Mercury,Tin,Lead,Gold,A\n");
    Outcome twice = quizmake({"import", base, dir.file("one.csv"), dir.file("two.csv")});
    EXPECT_EQ(twice.status, 1);
    // Duplicates are also found within one file and across the files of one import, reported
    // against the line seen first.
    EXPECT_NE(twice.err.find(dir.file("one.csv") + ": line 3: the same question as line 2\n"), std::string::npos) << twice.err;
    EXPECT_NE(twice.err.find(dir.file("two.csv") + ": line 2: the same question as " + dir.file("one.csv") + " line 2\n"),
              std::string::npos) << twice.err;
    EXPECT_EQ(set_bytes(base), before);

    // With --allow-duplicates the same import goes through. check then reports each later copy
    // against 3.DBF record 1 and ends with status 1.
    Outcome allowed = quizmake({"import", "--allow-duplicates", base, dir.file("one.csv"), dir.file("two.csv")});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(base + "3.DBF: record 2: the same question as " + base + "3.DBF record 1\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(base + "4.DBF: record 1: the same question as " + base + "3.DBF record 1\n"), std::string::npos) << check.out;
}

namespace {
// The author at the editor, played by a script: on its nth run it copies the
// file it was given to seenN.csv, notes the file's name and mode, and, when
// the test wrote saveN.csv, saves that as the author's version.
const char* const scripted_editor =
    "dir=$(dirname \"$0\")\n"
    "n=$(( $(cat \"$dir/runs\" 2>/dev/null || echo 0) + 1 ))\n"
    "echo $n > \"$dir/runs\"\n"
    "cp \"$1\" \"$dir/seen$n.csv\"\n"
    "printf '%s %s' \"$1\" $(stat -c %a \"$1\") > \"$dir/file$n\"\n"
    "if [ -f \"$dir/save$n.csv\" ]; then cat \"$dir/save$n.csv\" > \"$1\"; fi\n"
    "exit $(cat \"$dir/status\" 2>/dev/null || echo 0)\n";

class EditTest : public WorkbenchTest {
protected:
    // The set-up adds a third question to category 2, puts its pointer on record 2 and adds a
    // champion, so edits can be checked against the pointer and the hall of fame.
    void SetUp() override {
        WorkbenchTest::SetUp();
        std::string csv = "category,question,a,b,c,d,correct\n2,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\n";
        write("third.csv", csv);
        ASSERT_EQ(quizmake({"import", base, dir.file("third.csv")}).status, 0);
        ASSERT_EQ(quizmake({"set", base, "QUEST2PTR=2"}).status, 0);
        add_champion(base, "ANNA  ", 120);
        write("editor.sh", scripted_editor);
        // Blanks split the variable into a program and its arguments.
        setenv("VISUAL", ("sh " + dir.file("editor.sh")).c_str(), 1);
        setenv("EDITOR", "/no/such/editor", 1);
        // TMPDIR points into the test directory, which is where the temporary file's name is
        // expected to begin.
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    // The editor variables are removed again so they do not reach later tests.
    void TearDown() override {
        unsetenv("VISUAL");
        unsetenv("EDITOR");
        unsetenv("TMPDIR");
    }
    // quizmake with the author's replies to its questions on standard input;
    // the editor's runs are counted from 1 again.
    Outcome edit(const std::vector<std::string>& args, const std::string& replies = "") {
        // Removing the runs file restarts the script's count at 1, so each edit reads save1.csv
        // first.
        std::filesystem::remove(dir.file("runs"));
        std::istringstream in(replies);
        // Standard input is swapped for the replies and put back after the run. An empty reply
        // string gives quizmake end of input at its first question.
        std::streambuf* old = std::cin.rdbuf(in.rdbuf());
        Outcome run = quizmake(args);
        std::cin.rdbuf(old);
        return run;
    }
    // Returns the text quizmake handed to the editor on that run, before any save replaced it.
    std::string seen(int run) {
        std::string text;
        EXPECT_TRUE(read_file(dir.file("seen" + std::to_string(run) + ".csv"), text)) << run;
        return text;
    }
    // The temporary file of that run: its name and its mode when the editor had it.
    std::pair<std::string, std::string> edited_file(int run) {
        std::string text;
        EXPECT_TRUE(read_file(dir.file("file" + std::to_string(run)), text));
        // The script writes the path, a blank and then the octal mode, so splitting at the first
        // blank gives the two.
        return {text.substr(0, text.find(' ')), text.substr(text.find(' ') + 1)};
    }
    // The header quizmake puts above the rows of category 2. It names the set, the category with
    // its label, and the rules for the rows below.
    std::string intro2() const {
        return "# The questions of " + base + ", category 2 (Category 2). Save and quit to write them.\n"
                               "# Change, add, delete or move rows; a new row leaves record empty. A * in\n"
                               "# the next column marks the question its category asks next.\n"
                               "# Lines starting with # up here are left out.\n";
    }
    // The listing quizmake gives the editor uses LF line ends, unlike the CRLF of list. It keeps
    // the line break inside the quoted second question.
    const std::string listing2 = "category,record,next,question,a,b,c,d,correct\n"
                                 "2,1,,Which river flows through the city of Cairo and on into the Mediterranean Sea?,Nile,Tigris,Jordan,Euphrates,A\n"
                                 "2,2,*,\"Which is spelt\nthe French way?\",Caf\xC3\xA9,Cafe,Kafe,Caff,A\n"
                                 "2,3,,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\n";
};
}  // namespace

TEST_F(EditTest, AnAuthorChangesOneQuestionDeletesAnotherAndTheGameGoesOnWhereItWas) {
    auto before = set_bytes(base);
    // The question the pointer names gets a new text and a new right letter;
    // the one before it goes.
    write("save1.csv", "category,record,next,question,a,b,c,d,correct\n"
                       "2,2,*,Which is spelt the French way?,Cafe,Caf\xC3\xA9,Kafe,Caff,b\n"
                       "2,3,,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\n");
    // The save drops record 1 and changes record 2's text and order of answers, with the letter
    // given as a lowercase b.
    Outcome run = edit({"edit", base, "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Three questions become two. The pointer stays on its question, once record 2 and now record
    // 1.
    EXPECT_EQ(run.err, "quizmake: " + base + "2.DBF: 2 questions (were 3); the next is record 1\n");
    EXPECT_EQ(seen(1), intro2() + listing2);
    auto [temp, mode] = edited_file(1);
    // The temporary file is readable and writable only by its owner while the editor has it, and
    // it no longer exists after the run.
    EXPECT_EQ(mode, "600");
    EXPECT_EQ(temp.rfind(dir.file("quizmake-TEST-"), 0), 0u) << temp;
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(quizmake({"list", base, "2"}).out, "category,record,next,question,a,b,c,d,correct\r\n"
                                                  "2,1,*,Which is spelt the French way?,Cafe,Caf\xC3\xA9,Kafe,Caff,B\r\n"
                                                  "2,2,,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\r\n");
    auto after = set_bytes(base);
    for (const auto& [file, bytes] : before) {
        if (file != base + "2.DBF") {
            // Every file but the question table and the settings is unchanged apart from its date,
            // and the settings do differ, because the pointer moved.
            EXPECT_EQ(undated(after[file]) == undated(bytes), file != base + ".CFG") << file;
        }
    }
    // Putting the pointer back to 2 makes the settings equal to before again, so the pointer was
    // the only thing the edit changed there.
    ASSERT_EQ(quizmake({"set", base, "QUEST2PTR=2"}).status, 0);  // the only change to the settings
    EXPECT_EQ(undated(set_bytes(base)[base + ".CFG"]), undated(before[base + ".CFG"]));
}

TEST_F(EditTest, AFileWithProblemsComesBackWithThemOnTopUntilItIsGood) {
    auto before = set_bytes(base);
    const std::string faulty = "category,record,next,question,a,b,c,d,correct\n"
                               "2,1,,Which river flows through Cairo?,Nile,Tigris,Jordan,Euphrates,E\n"
                               "2,2,*,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\n"
                               "2,3,*,What is the chemical symbol for gold?,Au,Ag,Gd,Go,A\n"
                               "3,,,A question for another category?,a,b,c,d,A\n"
                               "2,x,,Which word is a noun?,Run,Table,Blue,Soft,B\n";
    // The author's own # line at the top is dropped when the file comes back. The rows after it
    // have one problem each, and the third row has two.
    write("save1.csv", "# my own note\n" + faulty);
    // The author mends it all: the text is what they saved, without the comments.
    std::string mended = "category,record,next,question,a,b,c,d,correct\n"
                         "2,1,,Which river flows through Cairo?,Nile,Tigris,Jordan,Euphrates,A\n"
                         "2,3,,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\n"
                         "2,,,Which word is a noun?,Run,Table,Blue,Soft,B\n";
    write("save2.csv", mended);
    // The reply e asks for the editor again. The second run saves the mended text.
    Outcome run = edit({"edit", base, "Category 2"}, "e\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string temp = edited_file(1).first;
    EXPECT_EQ(edited_file(2).first, temp);
    EXPECT_EQ(seen(2), "# quizmake: nothing is written until these are mended:\n"
                       "# line 8: the correct answer is \"E\"; it must be a letter A to D\n"
                       "# line 10: a second question of category 2 is marked next (the first is on line 9)\n"
                       "# line 11: category 3 is not being edited (quizmake edit " + base + " 3 edits it)\n"
                       "# line 12: the record \"x\" is not a number; leave it empty for a new question\n"
                       "# line 10: the question is already in the set (" + base + "1.DBF record 1)\n" + faulty);
    // The same problems are written to the error output under the temporary file's name, followed
    // by the question with its default e and the result.
    EXPECT_EQ(run.err, "quizmake: " + temp + ": line 8: the correct answer is \"E\"; it must be a letter A to D\n"
                       "quizmake: " + temp + ": line 10: a second question of category 2 is marked next (the first is on line 9)\n"
                       "quizmake: " + temp + ": line 11: category 3 is not being edited (quizmake edit " + base + " 3 edits it)\n"
                       "quizmake: " + temp + ": line 12: the record \"x\" is not a number; leave it empty for a new question\n"
                       "quizmake: " + temp + ": line 10: the question is already in the set (" + base + "1.DBF record 1)\n"
                       "quizmake: (e)dit again or (a)bandon the changes? [e] "
                       "quizmake: " + base + "2.DBF: 3 questions (were 3); the next is record 2\n");
    // The question the pointer named is gone: it moves on to the one after it, the ocean, now record 2.
    EXPECT_EQ(quizmake({"list", base, "2"}).out, "category,record,next,question,a,b,c,d,correct\r\n"
                                                  "2,1,,Which river flows through Cairo?,Nile,Tigris,Jordan,Euphrates,A\r\n"
                                                  "2,2,*,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,A\r\n"
                                                  "2,3,,Which word is a noun?,Run,Table,Blue,Soft,B\r\n");
    // The temporary file is removed after a successful edit too, and the hall of fame is
    // unchanged.
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(set_bytes(base)[base + ".HOF"], before[base + ".HOF"]);
}

TEST_F(EditTest, NothingIsWrittenWhenTheAuthorAbandonsLeavesItUnchangedOrTheEditorFails) {
    auto before = set_bytes(base);
    // The answer E is a problem, so each run below stops at the question or at the editor's status
    // instead of writing.
    write("save1.csv", "category,question,a,b,c,d,correct\n2,Which?,a,b,c,d,E\n");
    struct Case {
        const char* what;
        std::string replies, exit_status;
        int status;
        std::string last_words;
    } cases[] = {
        {"abandoned", "x\na\n", "0", 1, "quizmake: " + base + ": abandoned; nothing changed\n"},
        {"no reply", "", "0", 1, "quizmake: " + base + ": abandoned; nothing changed\n"},
        {"the editor failed", "", "3", 1, "quizmake: the editor \"sh " + dir.file("editor.sh") + "\" ended with status 3; nothing changed\n"},
    };
    for (const Case& c : cases) {
        // The script ends with the status written here, so the third case makes the editor fail.
        write("status", c.exit_status);
        Outcome run = edit({"edit", base}, c.replies);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_THAT(run.err, testing::EndsWith(c.last_words)) << c.what;
        // The temporary file is removed on each of these paths as well.
        EXPECT_FALSE(std::filesystem::exists(edited_file(1).first)) << c.what;
        EXPECT_EQ(set_bytes(base), before) << c.what;
    }
    // A reply that is neither is asked again.
    write("status", "0");
    // After the reply x, the question is asked again right after the first prompt's [e], and then
    // a ends it.
    EXPECT_NE(edit({"edit", base}, "x\na\n").err.find("[e] quizmake: (e)dit again"), std::string::npos);
    // Saved as it was: nothing to do.
    std::filesystem::remove(dir.file("save1.csv"));
    // With no save file, the script leaves the temporary file as quizmake wrote it, and quizmake
    // reports no changes with status 0.
    Outcome unchanged = edit({"edit", base});
    EXPECT_EQ(unchanged.status, 0);
    EXPECT_EQ(unchanged.err, "quizmake: " + base + ": no changes\n");
    // The CSV written in another form changes no table either.
    write("save1.csv", "category,question,a,b,c,d,correct,record,next\n5,\"Which word, of these four, is a verb?\",Table,Run,Blue,Soft,b,1,*\n");
    // Columns in a new order, a lowercase letter and LF line ends still describe the same
    // question, so the comparison is by content and not by text.
    Outcome same = edit({"edit", base, "5"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.err, "quizmake: " + base + ": no changes\n");
    EXPECT_EQ(set_bytes(base), before);
    // A program that cannot be started ends with status 1, the system's reason in the message and
    // nothing written.
    setenv("VISUAL", "/no/such/editor --wait", 1);
    Outcome missing = edit({"edit", base});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quizmake: cannot run the editor \"/no/such/editor --wait\": No such file or directory; nothing changed\n");
}

TEST_F(EditTest, WithoutVisualOrEditorTheUsualEditorsAreTriedAndAMovedMarkMovesThePointer) {
    // No sensible-editor on this PATH: vi is next.
    std::filesystem::create_directory(dir.file("bin"));
    // This vi restores a usual PATH before running the editor script, because the script needs
    // programs such as cp and stat that the narrowed PATH below does not reach.
    write("bin/vi", "#!/bin/sh\nPATH=/usr/bin:/bin exec sh " + dir.file("editor.sh") + " \"$1\"\n");
    std::filesystem::permissions(dir.file("bin/vi"), std::filesystem::perms::owner_all);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    std::string path = std::getenv("PATH");
    // PATH is narrowed to the one directory holding vi and restored right after the edit, before
    // any check that could end the test early.
    setenv("PATH", dir.file("bin").c_str(), 1);
    std::string moved = listing2;
    // The mark moves from record 2 to record 3, and the texts stay as they were.
    moved.replace(moved.find("2,2,*,"), 6, "2,2,,");
    moved.replace(moved.find("2,3,,"), 5, "2,3,*,");
    write("save1.csv", moved);
    Outcome run = edit({"edit", base, "2"});
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quizmake: " + base + "2.DBF: 3 questions (were 3); the next is record 3\n");
    // The moved mark alone changes the pointer, to 3, with the number right-aligned in its field.
    EXPECT_EQ(field(base + ".CFG", 1, "QUEST2PTR"), "    3");
}

TEST_F(WorkbenchTest, ShowGivesWhatSetFileTakesBackUnchanged) {
    ASSERT_EQ(quizmake({"set", base, "CAT1=Caf\xC3\xA9 \xE2\x99\xAA", "CAT3= Sport", "TITLE=Who knows \xE2\x80\x9Cthe\xE2\x80\x9D answer?",
                        "ATRWINDOW=0x1F", "WSOUND6=440", "VDELAY2=0"}).status, 0);
    add_champion(base, "ANNA  ", 120);
    Outcome show = quizmake({"show", base});
    ASSERT_EQ(show.status, 0) << show.err;
    // The listing up to the name section is compared whole. Labels come back as typed, including a
    // leading blank, and unset categories show their default labels.
    EXPECT_EQ(show.out.substr(0, show.out.find("\n# The name")),
              "# The settings of " + base + ". quizmake set --file takes them back;\n"
              "# melody notes: frequency in hertz (0 is silent), length and pause after\n"
              "# it in hundredths of a second.\n"
              "# The text is in code page 437 (United States); quizmake convert changes it.\n"
              "\n"
              "# Category labels, at most 15 characters\n"
              "CAT1=Caf\xC3\xA9 \xE2\x99\xAA\n"
              "CAT2=Category 2\n"
              "CAT3= Sport\n"
              "CAT4=Category 4\n"
              "CAT5=Words\n"
              "CAT6=Category 6\n");
    // The typographic quotes of the title are shown as plain quotes, and settings never set, such
    // as ATRBDROP and CSOUND1, are shown with their values too.
    for (const char* line : {"\nTITLE=Who knows \"the\" answer?\n", "\nATRWINDOW=0x1F\n", "\nATRBDROP=0x19\n", "\nWSOUND6=440\n",
                             "\nVDELAY2=0\n", "\nCSOUND1=523\n"}) {
        EXPECT_NE(show.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(show.out.find("PTR"), std::string::npos);  // the game's pointers are not settings
    write("s.txt", show.out);
    auto before = set_bytes(base);
    // Feeding show's output back through set --file leaves every file as it was, apart from the
    // date.
    ASSERT_EQ(quizmake({"set", base, "--file", dir.file("s.txt")}).status, 0);
    auto after = set_bytes(base);
    for (const auto& [file, bytes] : before) EXPECT_EQ(undated(after[file]), undated(bytes)) << file;
    // An edited copy changes what was edited and nothing else.
    std::string edited = show.out;
    // The nine characters of NAME=TEST are replaced, and show then gives exactly the edited text,
    // so nothing else moved.
    edited.replace(edited.find("NAME=TEST"), 9, "NAME=Trivia");
    write("s.txt", edited);
    ASSERT_EQ(quizmake({"set", base, "--file", dir.file("s.txt")}).status, 0);
    EXPECT_EQ(quizmake({"show", base}).out, edited);
}

TEST_F(WorkbenchTest, SetTakesAFileOrAssignmentsAndCountsALabelAsTyped) {
    write("s.txt", "NAME=Quiz\n");
    Outcome both = quizmake({"set", base, "--file", dir.file("s.txt"), "TITLE=x"});
    EXPECT_EQ(both.status, 2);
    // Assignments and --file together are refused as a command-line mistake, with status 2.
    EXPECT_EQ(both.err, "quizmake: give FIELD=VALUE arguments or --file FILE, not both (see --help)\n");
    // Fifteen characters as typed, but each ellipsis becomes three dots in the table.
    Outcome folded = quizmake({"set", base, "CAT2=Rock\xE2\x80\xA6 and roll\xE2\x80\xA6"});
    EXPECT_EQ(folded.status, 1);
    // Worked numbers: 15 characters as typed, with two ellipses. Each ellipsis becomes three dots,
    // adding 2 each, which gives 19, over the 15 the field holds, so nothing is changed.
    EXPECT_EQ(folded.err, "quizmake: " + base + ".CFG: CAT2 holds at most 15 characters; \"Rock\xE2\x80\xA6 and roll\xE2\x80\xA6\" has 15 as "
                          "typed, but 19 once typographic characters are made plain: \"Rock... and roll...\"\n"
                          "quizmake: " + base + ".CFG: nothing changed\n");
    // Accented letters are one character each, as typed and in the table.
    Outcome accents = quizmake({"set", base, "CAT2=Caf\xC3\xA9 au lait noir"});
    // Here the accented letter counts once, and 17 characters are over 15, so the label is
    // refused.
    EXPECT_EQ(accents.err, "quizmake: " + base + ".CFG: CAT2 holds at most 15 characters; \"Caf\xC3\xA9 au lait noir\" has 17\n"
                           "quizmake: " + base + ".CFG: nothing changed\n");
    // Thirteen as typed, fifteen in the table: it fits.
    EXPECT_EQ(quizmake({"set", base, "CAT2=Caf\xC3\xA9 au lait\xE2\x80\xA6"}).status, 0);
    // 13 typed characters plus 2 for the ellipsis give 15, which fits. The accented letter is
    // stored as one byte of the set's code page.
    EXPECT_EQ(field(base + ".CFG", 1, "CAT2"), "Caf\x82 au lait...");
}

TEST(QuizmakeWorkbenchCommandLine, GivesHelpForEachNewCommandAndTheVersion) {
    // Each command answers --help with status 0 and a usage line of its own, and the general help
    // lists it on an indented line.
    for (const char* command : {"list", "edit", "delete", "show"}) {
        Outcome help = quizmake({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("usage: quizmake ") + command, 0), 0u) << help.out;
        EXPECT_NE(quizmake({"--help"}).out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }
    Outcome version = quizmake({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quizmake (quizwheel) " QUIZ_VERSION "\n");
}

// Each command is run once to count the steps at which it changes a file; then
// it is stopped at every one of them, killed or failing, and whoever opens the
// set next (here: the lock the game also takes) finds it as it was or as the
// command makes it, never in between.
TEST_F(EditTest, EditAndDeleteStoppedAtAnyWriteLeaveTheSetAsItWasOrAsTheyMakeIt) {
    FileSet set;
    std::string error;
    // The set is resolved once and used after every stopped run, to finish whatever change that
    // run left.
    ASSERT_TRUE(set_from_argument(base, set, error));
    write("save1.csv", "category,record,next,question,a,b,c,d,correct\n"
                       "2,3,,Which is the largest ocean?,Pacific,Atlantic,Indian,Arctic,C\n"
                       "2,,,Which ocean lies between Africa and Australia?,Indian,Pacific,Atlantic,Arctic,A\n"
                       "2,1,*,Which river flows through Cairo?,Nile,Tigris,Jordan,Euphrates,A\n");
    const std::vector<std::string> commands[] = {{"delete", base, "2", "1", "3"}, {"edit", base, "2"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        // A reference run begins, as every stopped run does, with no journal and no log, so the
        // counted steps match.
        std::filesystem::remove(base + ".JNL");  // every run starts as the reference run does
        std::filesystem::remove(base + ".WAL");
        const auto before = set_bytes(base);
        count_disk_steps();
        Outcome reference = edit(args);
        stop_counting_disk_steps();
        ASSERT_EQ(reference.status, 0) << reference.err;
        const int total = static_cast<int>(counted_disk_steps().size());
        const auto after = set_bytes(base);
        // There must be more than four steps, and the question table must really change, or
        // stopping at each step would prove nothing.
        ASSERT_GT(total, 4);
        ASSERT_NE(undated(after.at(base + "2.DBF")), undated(before.at(base + "2.DBF")));
        int as_before = 0, as_after = 0;
        for (int n = 1; n <= total; ++n) {
            for (bool kill : {true, false}) {
                SCOPED_TRACE((kill ? "killed at step " : "failed at step ") + std::to_string(n));
                int failed_status = 1;
                // Before each stopped run, the set is put back byte for byte, and the journal and
                // log are removed.
                for (const auto& [file, bytes] : before) write_file(file, bytes);
                std::filesystem::remove(base + ".JNL");
                std::filesystem::remove(base + ".WAL");
                if (kill) {
                    // The editor count starts again, so the killed run's editor also saves
                    // save1.csv.
                    std::filesystem::remove(dir.file("runs"));  // the author saves save1.csv again
                    const ChildEnd end = run_killed_at_step(n, [&] {
                        std::ostringstream out;
                        return quizmake_main(args, out);
                    }, true);
                    // The child must really die at step n. If it finishes first, the steps counted
                    // in the reference run did not match.
                    ASSERT_TRUE(end.killed) << "not killed: the steps were counted wrong";
                } else {
                    // Instead of killing, step n is made to fail, and the command ends with its
                    // own status.
                    count_disk_steps({n, false, 0});
                    failed_status = edit(args).status;  // 0: the step was the checkpoint's as the command ended
                    stop_counting_disk_steps();
                }
                // The next opener finishes the change, and afterwards the set is no longer marked
                // unfinished.
                ASSERT_TRUE(finish_unfinished_change(set));
                EXPECT_FALSE(table_set_unfinished(base.c_str()));
                auto now = set_bytes(base);
                bool old_set = true, new_set = true;
                for (const auto& [file, bytes] : now) {
                    old_set = old_set && undated(bytes) == undated(before.at(file));
                    new_set = new_set && undated(bytes) == undated(after.at(file));
                }
                // Each file is compared with its date blanked. The set must match the old set or
                // the new one as a whole, never a mix of the two.
                EXPECT_TRUE(old_set || new_set);
                // A status other than 1 is allowed only when the set came out as the command makes
                // it.
                EXPECT_TRUE(failed_status == 1 || new_set);
                as_before += old_set;
                // A run whose set equals both before and after counts only as before, so the two
                // counters never count one run twice.
                as_after += new_set && !old_set;
            }
        }
        std::cout << args[0] << ": " << total << " steps, stopped at each twice: as before " << as_before << ", as after "
                  << as_after << "\n";
        // The set is left as the reference run made it, so the next command starts from the result
        // of this one.
        for (const auto& [file, bytes] : after) write_file(file, bytes);
    }
}
