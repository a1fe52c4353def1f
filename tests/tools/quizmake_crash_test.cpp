// quizmake's writing commands (import, set, reindex, repair, convert, new) killed at every step that
// touches the disk: the next command finds every file of the set as it was, or
// all of them with the change, never a part; and xBase software this project
// did not write reads every table, and finds every earlier player of the hall
// of fame once. And every step of import, new --force and convert failed in turn by a
// full disk or an I/O error: the command says why and what it left, truly.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

#include "command_table.h"
#include "disk_steps.h"
#include "formats/files.h"
#include "game_fixture.h"
#include "hall_of_fame_files.h"
#include "numbered_name.h"
#include "outside_readers.h"
#include "platform/tables/table_kit.h"
#include "platform/store/store.h"
#include "set/set_name.h"

namespace {

namespace fs = std::filesystem;

int quizmake(const std::vector<std::string>& args, std::string* told = nullptr) {
    std::ostringstream out;
    testing::internal::CaptureStderr();
    int status = quizmake_main(args, out);
    std::string err = testing::internal::GetCapturedStderr();
    if (told) *told = err;
    return status;
}

struct CommandCrashTest : ::testing::Test {
    TempDir dir;
    std::string base = dir.file("CRASH");
    FileSet set;
    std::vector<HallOfFameRecord> hall;  // the earlier players, in record order

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(set_from_argument(base, set, error));
        ASSERT_EQ(quizmake({"new", base}), 0);
        // Questions in every category, so that the import writes all six tables.
        std::string csv = "category,question,a,b,c,d,correct\n";
        for (int i = 0; i < 60; ++i)
            csv += std::to_string(i % 6 + 1) + ",Question number " + std::to_string(i) + "?,a,b,c,d,C\n";
        ASSERT_TRUE(write_file(dir.file("many.csv"), csv));
        // Earlier players in the hall of fame, from a game written beside this set.
        GameFiles side;
        for (int n = 0; n < 30; ++n) {
            const double correct = n % 4;
            side.champions.push_back({numbered_name("P", 10100 + n), 10.0 * n, correct, 1});
            hall.push_back({side.champions.back().name, 10.0 * n, correct, 1});
        }
        write_game_files(dir.path(), "SIDE", side);
        for (const char* ext : {".HOF", ".HPX", ".HNX"})
            fs::copy_file(dir.file(std::string("SIDE") + ext), base + ext, fs::copy_options::overwrite_existing);
    }
    void TearDown() override { stop_counting_disk_steps(); }

    // The set's files that are there (a missing one is not in the map).
    std::map<std::string, std::string> tables() const {
        std::map<std::string, std::string> bytes;
        for (const std::string& f : set.all_files())
            if (std::string b; read_file(f, b)) bytes[f] = b;
        return bytes;
    }
    // The tables as they were, and no journal: each run starts as the reference run did.
    void put_back(const std::map<std::string, std::string>& bytes) const {
        for (const std::string& f : set.all_files())
            if (!bytes.count(f)) fs::remove(f);
        for (const auto& [path, content] : bytes) ASSERT_TRUE(write_file(path, content));
        fs::remove(base + ".JNL");
        fs::remove(base + ".WAL");
    }

    // The command run to its end from the set as it is (and no journal),
    // counting its steps on the disk: their names.
    std::vector<std::string> counted_steps(const std::vector<std::string>& args) {
        put_back(tables());
        count_disk_steps();
        EXPECT_EQ(quizmake(args), 0);
        stop_counting_disk_steps();
        return counted_disk_steps();
    }

    // Only after a command of ours has opened the set under its lock: a journal
    // a kill left is put back then, and the outside software knows nothing of it.
    bool expect_outside_software_reads_set() const {
        OutsideSet outside{{set.cfg_file_name, set.hof_file_name}, set.hof_file_name, set.hpx_file_name, set.hnx_file_name};
        for (const std::string& q : set.question_file_names) outside.tables.push_back(q);
        std::vector<std::string> earlier;
        for (const HallOfFameRecord& r : hall) earlier.push_back(r.name);
        return expect_outside_software_reads(outside, hall, earlier);
    }
    static std::uint32_t header_count(const std::string& table_bytes) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(table_bytes.at(4 + i));
        return n;
    }
    // The header of table counts its last `fewer` records no more.
    static void uncount(const std::string& table, std::uint32_t fewer) {
        std::string bytes;
        ASSERT_TRUE(read_file(table, bytes));
        const std::uint32_t n = header_count(bytes) - fewer;
        for (int i = 0; i < 4; ++i) bytes.at(4 + i) = static_cast<char>(n >> 8 * i & 0xFF);
        ASSERT_TRUE(write_file(table, bytes));
    }
    // What repair mends: the last three earlier players lie behind the hall of
    // fame's count, with no index entries (as another program might leave
    // them), and a question table counts three questions fewer than it holds.
    void uncount_some_records() {
        ASSERT_NO_FATAL_FAILURE(uncount(set.hof_file_name, 3));
        ASSERT_EQ(quizmake({"reindex", base}), 0);
        ASSERT_NO_FATAL_FAILURE(uncount(set.question_file_names[2], 3));
    }
    // An index reindex makes anew, the name being free.
    void remove_name_index() { ASSERT_TRUE(fs::remove(set.hnx_file_name)); }
    // Text that moves when code page 437 becomes 850: a label and a question with ¢.
    void add_cents() {
        ASSERT_TRUE(write_file(dir.file("cents.csv"), "category,question,a,b,c,d,correct\n3,Ten \xC2\xA2 or a dime?,Yes,No,Both,Neither,C\n"));
        ASSERT_EQ(quizmake({"import", base, dir.file("cents.csv")}), 0);
        ASSERT_EQ(quizmake({"set", base, "CAT4=\xC2\xA2" "ents"}), 0);
    }
};

TEST_F(CommandCrashTest, AKillAtAnyStepLeavesTheSetAsItWasOrAsTheCommandLeavesIt) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Makes the set the command is to mend: the kit's checks of sound files,
        // and the outside software's, then hold for any other state found.
        void (CommandCrashTest::*prepare)();
    } commands[] = {
        {"import", {"import", base, dir.file("many.csv")}, nullptr},
        {"set", {"set", base, "TITLE=Questions after the kill", "CAT2=Rivers", "CSOUND1=880"}, nullptr},
        {"reindex", {"reindex", base}, nullptr},
        {"reindex, the name index missing", {"reindex", base}, &CommandCrashTest::remove_name_index},
        {"repair", {"repair", base}, &CommandCrashTest::uncount_some_records},
        {"convert", {"convert", "--code-page", "850", base}, &CommandCrashTest::add_cents},
    };
    const bool outside = outside_readers_missing().empty();
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        if (c.prepare) {
            ASSERT_NO_FATAL_FAILURE((this->*c.prepare)());
        }
        const auto before = tables();
        const std::vector<std::string> names = counted_steps(c.args);
        const auto after = tables();
        ASSERT_FALSE(names.empty());

        int none = 0, all = 0, outside_reads = 0, outside_rejects = 0;
        for (std::size_t n = 1; n <= names.size(); ++n) {
            SCOPED_TRACE("killed at step " + std::to_string(n) + ": " + names[n - 1]);
            put_back(before);
            ASSERT_TRUE(run_killed_at_step(static_cast<int>(n), [&] { return quizmake(c.args); }).killed);
            // Any command finishes what the kill left; export only reads.
            EXPECT_EQ(quizmake({"export", base, "-o", dir.file("out.csv")}), 0);
            EXPECT_FALSE(table_set_unfinished(base.c_str()));
            auto now = tables();
            EXPECT_TRUE(now == before || now == after);
            // A third state is counted in neither figure.
            if (now == after) ++all;
            else if (now == before) ++none;
            if (now == before && c.prepare) continue;
            for (const std::string& f : set.all_files())
                if (f != set.hpx_file_name && f != set.hnx_file_name) expect_table_file_sound(f);
            if (outside) {
                ++outside_reads;
                if (!expect_outside_software_reads_set()) ++outside_rejects;
            }
        }
        // A kill once the change's record is durable finds the change made (a
        // reindex of sound indexes writes the same bytes: then both are alike).
        if (before != after) {
            EXPECT_GE(all, 1);
        }
        std::printf("quizmake %s: %zu kill points, %d left the set as it was, %d as the command leaves it\n", c.name,
                    names.size(), none, all);
        if (outside)
            std::printf("quizmake %s: %d sets read by dbfread and XBase::ndx, %d rejected or wrong\n", c.name,
                        outside_reads, outside_rejects);
        put_back(after);
    }
    note_outside_readers_missing("quizmake's changes killed at each step");
}

// A table's bytes without the date of its last change (a kill and its rerun may fall on different days).
std::string undated(const std::string& file, std::string bytes) {
    const bool index = file.ends_with(".HPX") || file.ends_with(".HNX");
    if (!index && bytes.size() > 3) bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// new, on a free name and with --force over the set, killed at every step:
// the next quizmake finds every file of the new set, or what was there.
TEST_F(CommandCrashTest, AKilledNewLeavesAllOfTheNewSetOrWhatWasThere) {
    FileSet fresh;
    std::string error;
    ASSERT_TRUE(set_from_argument(dir.file("FRESH"), fresh, error));
    auto files_of = [](const FileSet& s) {
        std::map<std::string, std::string> bytes;
        for (const std::string& f : s.all_files())
            if (std::string b; read_file(f, b)) bytes[f] = undated(f, b);
        return bytes;
    };
    auto remove_fresh = [&] {
        for (const std::string& f : fresh.all_files()) fs::remove(f);
        fs::remove(fresh.base_name + ".JNL");
        fs::remove(fresh.base_name + ".WAL");
    };
    const struct {
        const char* name;
        const FileSet& set;
        std::vector<std::string> args;
    } runs[] = {
        {"new", fresh, {"new", fresh.base_name}},
        {"new --force", set, {"new", "--force", base}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const auto old_tables = tables();
        remove_fresh();
        put_back(old_tables);
        const auto before = files_of(r.set);
        count_disk_steps();
        ASSERT_EQ(quizmake(r.args), 0);
        stop_counting_disk_steps();
        const auto after = files_of(r.set);
        ASSERT_EQ(after.size(), 10u);
        const std::vector<std::string> names = counted_disk_steps();

        int none = 0, all = 0;
        for (std::size_t n = 1; n <= names.size(); ++n) {
            SCOPED_TRACE("killed at step " + std::to_string(n) + ": " + names[n - 1]);
            remove_fresh();
            put_back(old_tables);
            ASSERT_TRUE(run_killed_at_step(static_cast<int>(n), [&] { return quizmake(r.args); }).killed);
            // The next quizmake: where the set was to be made, new again, which
            // finds the whole set in its way or nothing; export over the old set.
            bool made;
            if (&r.set == &fresh) {
                made = quizmake({"new", fresh.base_name}) == 1;
            } else {
                EXPECT_EQ(quizmake({"export", base, "-o", dir.file("out.csv")}), 0);
                made = files_of(set) == after;
            }
            EXPECT_FALSE(table_set_unfinished(r.set.base_name.c_str()));
            const auto now = files_of(r.set);
            EXPECT_TRUE(now == after || (now == before && !made && &r.set == &set));
            ++(made ? all : none);
        }
        std::printf("quizmake %s: %zu kill points, %d left what was there, %d the whole new set\n", r.name, names.size(),
                    none, all);
        EXPECT_GE(all, 1);
        EXPECT_GE(none, 1);
    }
}

}  // namespace

namespace {

// The last line quizmake printed.
std::string last_line(const std::string& told) {
    std::size_t end = told.size() - (told.ends_with("\n") ? 1 : 0);
    std::size_t start = told.rfind('\n', end == 0 ? 0 : end - 1);
    return told.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Every step of a command failed in turn, with a full disk and with an I/O
// error (the checkpoint's syncs as it ends among them): status 1, the cause
// named, and the last line saying what was left.
TEST_F(CommandCrashTest, AFailedStepIsToldWithItsCauseAndLeavesTheSetAsItWas) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> told;  // the last lines that say the set is as it was
    } commands[] = {
        {"import", {"import", base, dir.file("many.csv")}, {"quizmake: writing failed; every table is as it was before, nothing imported"}},
        {"new --force", {"new", "--force", base},
         {"quizmake: " + base + ": the new set could not be made; nothing was changed",
          "quizmake: " + base + ": the new set could not be made; no file was left behind"}},
        {"convert", {"convert", "--code-page", "850", base}, {"quizmake: writing failed; nothing was changed"}},
    };
    ASSERT_NO_FATAL_FAILURE(add_cents());
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        const auto before = tables();
        const std::vector<std::string> names = counted_steps(c.args);
        const auto after = tables();
        put_back(before);
        int as_it_was = 0, made = 0;
        for (std::size_t n = 1; n <= names.size(); ++n) {
            for (int error : {ENOSPC, EIO}) {
                SCOPED_TRACE("step " + std::to_string(n) + ": " + names[n - 1] + " fails with " + std::strerror(error));
                count_disk_steps({static_cast<int>(n), false, error});
                std::string told;
                const int status = quizmake(c.args, &told);
                stop_counting_disk_steps();
                EXPECT_FALSE(table_set_unfinished(base.c_str()));
                if (status == 0) {
                    // A write in place that failed and was tried again: the change is made.
                    EXPECT_EQ(tables(), after) << told;
                    ++made;
                } else if (last_line(told).ends_with(".WAL keeps the changes; the next program writes them again)")) {
                    // The step was the checkpoint's as the command ended: the change is made, and
                    // the log keeps it for the next command, which checkpoints it.
                    EXPECT_EQ(status, 1);
                    EXPECT_NE(told.find(std::string("(") + std::strerror(error)), std::string::npos) << told;
                    EXPECT_EQ(tables(), after);
                    EXPECT_TRUE(table_set_log_holds_changes(base.c_str()));
                    std::string checked;
                    quizmake({"check", base}, &checked);  // its status says what it finds in the set
                    EXPECT_EQ(checked.find("keeps the changes"), std::string::npos) << checked;
                    EXPECT_FALSE(table_set_log_holds_changes(base.c_str()));
                    ++made;
                } else if (last_line(told).ends_with("writing failed; the change was made all the same") ||
                           last_line(told).ends_with("once the set is next opened (by quizmake or the game)")) {
                    // Failed once the record was durable (or may have been): the next open writes it.
                    EXPECT_NE(told.find(std::string("(") + std::strerror(error)), std::string::npos) << told;
                    EXPECT_EQ(quizmake({"export", base, "-o", dir.file("out.csv")}), 0);
                    EXPECT_EQ(tables(), after);
                    ++made;
                } else {
                    EXPECT_EQ(status, 1);
                    EXPECT_NE(told.find(std::string("(") + std::strerror(error)), std::string::npos) << told;
                    EXPECT_NE(std::find(c.told.begin(), c.told.end(), last_line(told)), c.told.end()) << told;
                    EXPECT_EQ(tables(), before);
                    ++as_it_was;
                }
                put_back(before);
            }
        }
        std::printf("quizmake %s: %zu steps failed in turn with ENOSPC and EIO: the set as it was after %d, the change made after %d\n",
                    c.name, names.size(), as_it_was, made);
    }
}

}  // namespace
