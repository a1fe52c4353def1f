// The host's log of the room: what was refused and why, for the host to read
// later, never on the game's screen. Bounded both ways: a line repeated (the
// same refusal of the same address) is written at most once a second, the
// others summed up in a line when it next comes; and the file is kept under
// 1 MiB, the older lines moved to one file beside it (NAME.1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace room {

inline constexpr std::int64_t repeat_gap_us = 1'000'000;
inline constexpr std::uintmax_t max_log_bytes = 1024 * 1024;

class RoomLog {
public:
    // An empty path keeps no log.
    explicit RoomLog(std::filesystem::path path);
    // Called from any thread.
    void write(const std::string& line, std::int64_t now_us);

private:
    struct Repeat {
        std::int64_t written_us = 0;
        int held = 0;  // lines like it not written since
    };
    void append(const std::string& line);
    bool reopen();

    std::filesystem::path path_;
    std::mutex mutex_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::uintmax_t size_ = 0;
    std::unordered_map<std::string, Repeat> repeats_;
};

}  // namespace room
