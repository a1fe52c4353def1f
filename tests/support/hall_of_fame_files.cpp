#include "hall_of_fame_files.h"

#include <gtest/gtest.h>

#include <set>

#include "globals.h"
#include "platform/table_kit.h"

std::ostream& operator<<(std::ostream& os, const HallOfFameRecord& r) {
    return os << "{\"" << r.name << "\", " << r.points << ", " << r.correct << ", " << r.wrong << "}";
}

namespace {
struct Fields {
    FieldRef name, points, correct, wrong;
};

Fields open_hall_of_fame() {
    EXPECT_GE(open_table(hof_file_name.c_str()), 0) << hof_file_name;
    return {field_ref("NAME"), field_ref("POINTS"), field_ref("CORRECT"), field_ref("WRONG")};
}
}  // namespace

std::vector<HallOfFameRecord> hall_of_fame_records() {
    Fields f = open_hall_of_fame();
    std::vector<HallOfFameRecord> out;
    for (std::int32_t n = 1; n <= record_count(); ++n) {
        go_record(n);
        const char* name = text_value(f.name);
        out.push_back({name ? name : "", numeric_value(f.points), numeric_value(f.correct), numeric_value(f.wrong)});
    }
    close_table();
    return out;
}

std::vector<std::string> hall_of_fame_names_by_points() {
    Fields f = open_hall_of_fame();
    IndexHandle points = open_index(hpx_file_name.c_str());
    IndexHandle names = open_index(hnx_file_name.c_str());
    const std::int32_t count = record_count();

    select_index(names);
    for (std::int32_t n = 1; n <= count; ++n) {
        go_record(n);
        std::string name = text_value(f.name);
        EXPECT_EQ(d4seek(name.c_str()), 0) << "the name index does not find " << name;
    }

    select_index(points);
    std::vector<std::string> out;
    std::set<std::int32_t> seen;
    double previous = 0;
    for (int r = go_bottom(); r == 0 && static_cast<std::int32_t>(out.size()) <= count; r = skip_records(-1)) {
        double p = numeric_value(f.points);
        if (!out.empty()) {
            EXPECT_LE(p, previous) << "the points index is out of order";
        }
        previous = p;
        seen.insert(record_number());
        out.push_back(text_value(f.name));
    }
    EXPECT_EQ(static_cast<std::int32_t>(out.size()), count) << "points index entries";
    EXPECT_EQ(static_cast<std::int32_t>(seen.size()), count) << "records reached through the points index";
    close_table();
    return out;
}

std::array<double, 6> saved_question_pointers() {
    std::array<double, 6> out{};
    EXPECT_GE(open_table(cfg_file_name.c_str()), 0) << cfg_file_name;
    FieldRef refs[6];
    for (int n = 1; n <= 6; ++n) refs[n - 1] = field_ref(("QUEST" + std::to_string(n) + "PTR").c_str());
    go_record(1);
    for (int n = 0; n < 6; ++n) out[n] = numeric_value(refs[n]);
    close_table();
    return out;
}
