#include "formats/files.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

bool read_file(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return !in.bad();
}

bool read_input(const std::string& path, std::string& content, std::string& reason) {
    content.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    char chunk[65536];
    std::size_t got = 0;
    while (f && content.size() <= max_input_bytes && (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        content.append(chunk, got);
    }
    if (!f || std::ferror(f.get())) {
        reason = "cannot be read";
        return false;
    }
    if (content.size() > max_input_bytes) {
        content.clear();
        reason = "is larger than " + std::to_string(max_input_bytes >> 20) + " MiB, the most quizmake reads from one file";
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return !out.fail();
}
