// The sample games in other languages as xBase software this project did not
// write reads them: dbfread and python3-dbf take each table's code page from
// its language-driver byte and read back the text of the set's source, and
// Perl's XBase, which leaves text as bytes, walks a hall of fame of players
// named in the set's page in the name index's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/hall_of_fame.h"
#include "data/set_files.h"
#include "game_fixture.h"
#include "hall_of_fame_files.h"
#include "outside_readers.h"
#include "platform/code_pages.h"
#include "platform/scripted_machine.h"
#include "platform/utf8.h"
#include "program_state.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
    const char* base;
    int code_page;
    // Two games' players: the second game's last player played the first too,
    // so the name index must find a name of the page's letters again.
    std::vector<std::string> first_game, second_game;
};

const Sample samples[] = {
    {"POLSKI", 852, {"Łucja", "Ada"}, {"Żaneta", "Józef", "Łucja"}},
    {"RUSSKIJ", 866, {"Алёна", "Ada"}, {"Юрий", "Борис", "Алёна"}},
    {"ELLINIK", 737, {"Άννα", "Ada"}, {"Ελένη", "Νίκος", "Άννα"}},
};

std::string in_page(const std::string& name, int page) {
    std::string bytes;
    char32_t ch = 0;
    for (std::size_t at = 0; utf8::next(name, at, ch);) bytes += static_cast<char>(code_page_byte(page, ch).value_or('?'));
    return bytes;
}

// Stores one game's players as the end of a game does, each with points of its own.
void store_game(const std::string& base, const std::vector<std::string>& names, int page) {
    std::vector<Player> players(names.size());
    for (std::size_t p = 0; p < names.size(); ++p) {
        std::strncpy(players[p].name, in_page(names[p], page).c_str(), sizeof players[p].name - 1);
        players[p].points = static_cast<std::int16_t>(10 * (p + 1));
        players[p].correct = 1;
    }
    IndexHandle points_index = -1;
    store_in_hall_of_fame(file_set_of(base), players.data(), static_cast<int>(players.size()), points_index);
    close_all_tables();
}

TEST(SampleSets, OutsideSoftwareReadsEachSampleInItsCodePage) {
    const bool outside = !note_outside_readers_missing("the sample sets");
    ScriptedMachine machine;
    reset_program_state();
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.base);
        const int page = *code_page_of_number(sample.code_page);
        TempDir dir;
        const fs::path built = fs::path(QUIZ_BINARY_DIR) / "games" / "samples";
        for (const auto& f : fs::directory_iterator(built))
            if (f.path().filename().string().rfind(sample.base, 0) == 0) fs::copy_file(f.path(), dir.path() / f.path().filename());
        const std::string base = (dir.path() / sample.base).string();
        ASSERT_TRUE(fs::exists(base + ".CFG")) << "the sample is not built in " << built;

        store_game(base, sample.first_game, page);
        store_game(base, sample.second_game, page);
        use_game_files(dir.path(), sample.base);
        const std::vector<HallOfFameRecord> hall = hall_of_fame_records();
        std::vector<std::string> names, stored;  // in record order: UTF-8, and as the page's bytes
        for (const std::vector<std::string>* game : {&sample.first_game, &sample.second_game})
            for (const std::string& name : *game)
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        for (const std::string& name : names) stored.push_back(in_page(name, page));
        ASSERT_EQ(hall.size(), names.size());
        EXPECT_EQ(hall[0].points, 10 + 30) << "the second game's " << names[0] << " was not added to the first's";

        if (!outside) continue;
        const std::string source = fs::path(QUIZ_SOURCE_DIR) / "games" / "samples" / sample.base;
        expect_outside_software_reads_text(source, base, "cp" + std::to_string(sample.code_page), names);
        OutsideSet set{{base + ".CFG", base + ".HOF"}, base + ".HOF", base + ".HPX", base + ".HNX"};
        for (int c = 1; c <= 6; ++c) set.tables.push_back(base + std::to_string(c) + ".DBF");
        expect_outside_software_reads(set, hall, stored);
    }
}

}  // namespace
