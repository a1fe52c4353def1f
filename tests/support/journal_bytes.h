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
