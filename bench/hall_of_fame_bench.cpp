// A hall of fame of 100,000 records with its two indexes (points: numeric, not
// unique; name: character), worked through the table kit as the end of a game
// works it: seek by name, rewrite of a record whose points change, append, and
// the ten highest totals read backwards through the points index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/table_kit.h"

namespace {

constexpr int hall_size = 100'000;

void stop_on_error(const TableError& e) {
    std::fprintf(stderr, "table kit error %d: %s\n", e.number, e.text.c_str());
    for (const std::string& d : e.details) std::fprintf(stderr, "  %s\n", d.c_str());
    std::abort();
}

// Six characters, different for every n below 36^5.
std::string name_of(int n) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s = "P";
    for (int i = 0; i < 5; ++i, n /= 36) s += digits[n % 36];
    return s;
}

struct Hall {
    std::string dir;
    IndexHandle points_index = -1;
    IndexHandle name_index = -1;
    FieldRef name = -1, points = -1, correct = -1, wrong = -1;
    std::mt19937 rng{42};
    int appended = 0;

    Hall() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hof_bench_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        set_table_error_handler(stop_on_error);
        create_table((dir + "/HOF.DBF").c_str(),
                     {{"NAME", 'C', 6}, {"POINTS", 'N', 8}, {"CORRECT", 'N', 5}, {"WRONG", 'N', 5}});
        take_fields();
        for (int n = 0; n < hall_size; ++n) {
            go_record(0);
            replace_field(name, name_of(n).c_str());
            replace_field(points, static_cast<double>(rng() % 5000));
            replace_field(correct, static_cast<double>(rng() % 100));
            replace_field(wrong, static_cast<double>(rng() % 100));
            write_record(0);
        }
        points_index = create_index((dir + "/HOF.HPX").c_str(), "POINTS", false);
        name_index = create_index((dir + "/HOF.HNX").c_str(), "NAME", false);
    }
    ~Hall() {
        close_all_tables();
        std::filesystem::remove_all(dir);
    }
    void take_fields() {
        name = field_ref("NAME");
        points = field_ref("POINTS");
        correct = field_ref("CORRECT");
        wrong = field_ref("WRONG");
    }
    std::string random_name() { return name_of(static_cast<int>(rng() % hall_size)); }
};

Hall& hall() {
    static Hall h;
    return h;
}

void BM_SeekByName(benchmark::State& state) {
    Hall& h = hall();
    select_index(h.name_index);
    for (auto _ : state) {
        std::string wanted = h.random_name();
        if (d4seek(wanted.c_str()) != 0) state.SkipWithError("name not found");
    }
}
BENCHMARK(BM_SeekByName);

// A player already in the hall: found by name, points added, record rewritten
// (the points index moves the entry, the name index stays).
void BM_RewriteWithNewPoints(benchmark::State& state) {
    Hall& h = hall();
    select_index(h.name_index);
    for (auto _ : state) {
        std::string wanted = h.random_name();
        if (d4seek(wanted.c_str()) != 0) state.SkipWithError("name not found");
        double total = numeric_value(h.points) + 1 + h.rng() % 100;
        replace_field(h.points, total);
        write_record(record_number());
    }
}
BENCHMARK(BM_RewriteWithNewPoints);

// A new player: a record appended, an entry added to each index.
void BM_Append(benchmark::State& state) {
    Hall& h = hall();
    for (auto _ : state) {
        go_record(0);
        replace_field(h.name, name_of(hall_size + h.appended++).c_str());
        replace_field(h.points, static_cast<double>(h.rng() % 5000));
        replace_field(h.correct, 3.0);
        replace_field(h.wrong, 4.0);
        write_record(0);
    }
}
BENCHMARK(BM_Append);

// The champions list: the last entry of the points index and nine steps back.
void BM_TopTen(benchmark::State& state) {
    Hall& h = hall();
    select_index(h.points_index);
    for (auto _ : state) {
        if (go_bottom() != 0) state.SkipWithError("go_bottom failed");
        double sum = numeric_value(h.points);
        for (int i = 0; i < 9; ++i) {
            skip_records(-1);
            sum += numeric_value(h.points);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TopTen);

}  // namespace

BENCHMARK_MAIN();
