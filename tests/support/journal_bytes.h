// A set's journal (BASE.JNL) written byte by byte as the table kit lays it
// out, with any values at all: for planting journals the kit must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PlantedFile {
    std::string name;
    std::uint64_t size;  // -1 as all ones: the change made the file
    std::vector<std::pair<std::uint64_t, std::string>> regions;  // offset, the bytes it held there
};

// "QUIZJNL1", the intent, the files, and the FNV-1a hash of all that: a
// journal the kit reads as whole.
inline std::string journal_bytes(const std::string& intent, const std::vector<PlantedFile>& files) {
    std::string out = "QUIZJNL1";
    auto put = [&](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) out += static_cast<char>(v >> (8 * i));
    };
    put(intent.size(), 4);
    out += intent;
    put(files.size(), 4);
    for (const PlantedFile& f : files) {
        put(f.name.size(), 2);
        out += f.name;
        put(f.size, 8);
        put(f.regions.size(), 4);
        for (const auto& [offset, bytes] : f.regions) {
            put(offset, 8);
            put(bytes.size(), 4);
            out += bytes;
        }
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : out) hash = (hash ^ c) * 1099511628211ull;
    put(hash, 8);
    return out;
}

// A set's log (BASE.WAL) laid out as the kit lays it out, with any values at all.
struct PlantedChange {
    std::string name;
    std::uint64_t kept;  // the size it is cut to first; -1 as all ones: the change makes the file
    std::uint64_t size;  // its size after the change
    std::vector<std::pair<std::uint64_t, std::string>> regions;  // offset, the new bytes
};

namespace planted_log {
inline void put(std::string& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>(v >> (8 * i));
}
inline std::uint64_t fnv(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}
}  // namespace planted_log

// "QUIZWAL2", the generation and the hash of both, and the rest of the two
// sectors before the first record (no mark).
inline std::string log_header(std::uint64_t generation) {
    std::string out = "QUIZWAL2";
    planted_log::put(out, generation, 8);
    planted_log::put(out, planted_log::fnv(out), 8);
    out.resize(1024, '\0');
    return out;
}

// The header of a log as the version before the mark wrote it: "QUIZWAL1",
// the generation and the hash of both; its records follow at once.
inline std::string unmarked_log_header(std::uint64_t generation) {
    std::string out = "QUIZWAL1";
    planted_log::put(out, generation, 8);
    planted_log::put(out, planted_log::fnv(out), 8);
    return out;
}

// One record of the generation, its body's length as it is unless claimed,
// closed by its hash: a record the kit reads as whole.
inline std::string log_record(std::uint64_t generation, const std::vector<PlantedChange>& files,
                              std::uint64_t claimed_length = 0) {
    using planted_log::put;
    std::string body;
    put(body, 0, 4);  // no intent
    put(body, files.size(), 4);
    for (const PlantedChange& f : files) {
        put(body, f.name.size(), 2);
        body += f.name;
        put(body, f.kept, 8);
        put(body, f.size, 8);
        put(body, f.regions.size(), 4);
        for (const auto& [offset, bytes] : f.regions) {
            put(body, offset, 8);
            put(body, bytes.size(), 4);
            body += bytes;
        }
    }
    std::string out;
    put(out, generation, 8);
    put(out, 0, 4);
    put(out, claimed_length ? claimed_length : body.size(), 8);
    out += body;
    put(out, planted_log::fnv(out), 8);
    return out;
}
