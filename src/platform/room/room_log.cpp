#include "platform/room/room_log.h"

#include <algorithm>

namespace room {

namespace {

int close_file(std::FILE* f) { return f ? std::fclose(f) : 0; }
// The lines remembered as repeats; a flood of different ones forgets them all.
constexpr std::size_t remembered_repeats = 1024;

}  // namespace

RoomLog::RoomLog(std::filesystem::path path) : path_(std::move(path)), file_(nullptr, close_file) {
    if (!path_.empty()) reopen();
}

bool RoomLog::reopen() {
    file_.reset(std::fopen(path_.c_str(), "ae"));
    std::error_code ec;
    size_ = file_ ? std::filesystem::file_size(path_, ec) : 0;
    if (ec) size_ = 0;
    return file_ != nullptr;
}

void RoomLog::write(const std::string& line, std::int64_t now_us) {
    const std::lock_guard lock(mutex_);
    if (!file_) return;
    if (repeats_.size() >= remembered_repeats && !repeats_.contains(line)) repeats_.clear();
    auto [it, first] = repeats_.try_emplace(line);
    Repeat& r = it->second;
    if (!first && now_us - r.written_us < repeat_gap_us) {
        ++r.held;
        return;
    }
    if (r.held > 0) append(line + " (and " + std::to_string(r.held) + " more like it)");
    else append(line);
    r = {now_us, 0};
}

// Writes a line, first moving the file aside when the line would take it past
// its bound.
void RoomLog::append(const std::string& line) {
    if (size_ + line.size() + 1 > max_log_bytes) {
        file_.reset();
        std::error_code ec;
        std::filesystem::rename(path_, path_.string() + ".1", ec);
        if (!reopen()) return;
    }
    std::fprintf(file_.get(), "%s\n", line.c_str());
    std::fflush(file_.get());
    size_ += line.size() + 1;
}

}  // namespace room
