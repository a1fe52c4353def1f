// What the quizmake tests share: running the tool in this process with its
// output caught, and a small game set in a temporary directory.
#pragma once

#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "command_table.h"
#include "formats/files.h"
#include "game_fixture.h"
#include "platform/tables/table_kit.h"
#include "set/set_name.h"

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome quizmake(const std::vector<std::string>& args) {
    std::ostringstream out;
    testing::internal::CaptureStderr();
    int status = quizmake_main(args, out);
    return {status, out.str(), testing::internal::GetCapturedStderr()};
}

// Writes past bytes fail (with EFBIG) while one of these lives, instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*handler_)(int);
};

// Runs quizmake with files limited to max_bytes.
inline Outcome quizmake_with_file_limit(const std::vector<std::string>& args, rlim_t max_bytes) {
    FileSizeLimit limit(max_bytes);
    return quizmake(args);
}

inline bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
inline bool is_there(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline const char* const good_csv =
    "category,question,a,b,c,d,correct\n"
    "1,What is the chemical symbol for gold?,Au,Ag,Gd,Go,A\n"
    "Words,\"Which word, of these four, is a verb?\",Table,Run,Blue,Soft,b\n"
    "2,Which river flows through the city of Cairo and on into the Mediterranean Sea?,Nile,Tigris,Jordan,Euphrates,A\n"
    "2,\"Which is spelt\nthe French way?\",Caf\xC3\xA9,Cafe,Kafe,Caff,A\n";

class QuizmakeTest : public testing::Test {
protected:
    void SetUp() override {
        base = dir.file("TEST");
        ASSERT_EQ(quizmake({"new", base}).status, 0);
        ASSERT_EQ(quizmake({"set", base, "CAT5=Words"}).status, 0);
    }
    std::string write(const std::string& name, const std::string& content) {
        std::string path = dir.file(name);
        EXPECT_TRUE(write_file(path, content));
        return path;
    }
    std::map<std::string, std::string> set_bytes(const std::string& of) {
        FileSet set;
        std::string error;
        EXPECT_TRUE(set_from_argument(of, set, error));
        std::map<std::string, std::string> bytes;
        for (const std::string& f : set.all_files()) EXPECT_TRUE(read_file(f, bytes[f])) << f;
        return bytes;
    }
    // Eight questions in each category, the right letters balanced and every
    // text its own: a set check finds nothing in.
    void import_eight_each() {
        std::string csv = "category,question,a,b,c,d,correct\n";
        for (int c = 1; c <= 6; ++c) {
            for (char letter : std::string("AABBCCDD")) csv += std::to_string(c) + ",Q" + std::to_string(csv.size()) + "?,a,b,c,d," + letter + "\n";
        }
        write("all.csv", csv);
        ASSERT_EQ(quizmake({"import", base, dir.file("all.csv")}).status, 0);
    }
    // One field of one record, read through the table kit as the game reads it.
    std::string field(const std::string& file, int record, const char* name) {
        TableHandle t = open_table(file.c_str());
        EXPECT_GE(t, 0) << file;
        go_record(record);
        FieldRef ref = field_ref(name);
        std::string value = ref >= 0 ? text_value(ref) : "(no field)";
        close_table();
        return value;
    }
    TempDir dir;
    std::string base;
};
