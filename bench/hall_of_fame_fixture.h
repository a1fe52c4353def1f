// A hall of fame of 100,000 records with its two indexes (points: numeric, not
// unique; name: character) in a temporary folder, and the work the end of a
// game does on it through the table kit: seek by name and rewrite a record
// whose points change, append a new player, read the ten highest totals
// backwards through the points index. Shared by the benchmark programs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/tables/table_kit.h"
#include "platform/store/store.h"

constexpr int hall_size = 100'000;

inline void stop_on_table_error(const TableError& e) {
    std::fprintf(stderr, "table kit error %d: %s\n", e.number, e.text.c_str());
    for (const std::string& d : e.details) std::fprintf(stderr, "  %s\n", d.c_str());
    std::abort();
}

// Six characters, different for every n below 36^5.
inline std::string name_of(int n) {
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
        // TMPDIR chooses the disk: a durable write costs what that disk's flush costs.
        std::string pattern = (std::filesystem::temp_directory_path() / "hof_bench_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        set_table_error_handler(stop_on_table_error);
        create_table((dir + "/HOF.DBF").c_str(),
                     {{"NAME", 'C', 6}, {"POINTS", 'N', 8}, {"CORRECT", 'N', 5}, {"WRONG", 'N', 5}});
        name = field_ref("NAME");
        points = field_ref("POINTS");
        correct = field_ref("CORRECT");
        wrong = field_ref("WRONG");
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
        std::FILE* cfg = std::fopen((base() + ".CFG").c_str(), "wb");  // the file the set's lock is taken on
        if (!cfg) std::abort();
        std::fclose(cfg);
    }
    // The set's name, as lock_table_set takes it.
    std::string base() const { return dir + "/HOF"; }
    ~Hall() {
        close_all_tables();
        std::filesystem::remove_all(dir);
    }
    Hall(const Hall&) = delete;
    Hall& operator=(const Hall&) = delete;

    std::string random_name() { return name_of(static_cast<int>(rng() % hall_size)); }

    // A player already in the hall: found by name, points added, record
    // rewritten (the points index moves the entry, the name index stays).
    // False when the name is not found.
    bool rewrite(const std::string& wanted, int more_points) {
        select_index(name_index);
        if (d4seek(wanted.c_str()) != 0) return false;
        replace_field(points, numeric_value(points) + more_points);
        return write_record(record_number()) == 0;
    }
    // A new player: a record appended, an entry added to each index.
    bool append() {
        go_record(0);
        replace_field(name, name_of(hall_size + appended++).c_str());
        replace_field(points, static_cast<double>(rng() % 5000));
        replace_field(correct, 3.0);
        replace_field(wrong, 4.0);
        return write_record(0) == 0;
    }
    // The champions list: the last entry of the points index and nine steps
    // back, every value the list shows read. The sum keeps the reads from being skipped.
    double top_ten() {
        select_index(points_index);
        if (go_bottom() != 0) return -1;
        double sum = 0;
        for (int i = 0;; ++i) {
            sum += text_value(name)[0] + numeric_value(points) + numeric_value(correct) + numeric_value(wrong);
            if (i == 9 || skip_records(-1) != 0) break;
        }
        return sum;
    }
};
