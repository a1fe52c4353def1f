// Files for the table kit's tests: a scratch directory removed afterwards, and
// .DBF images built byte by byte so a test can show one fault at a time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
public:
    // mkdtemp replaces the XXXXXX in pattern's own buffer, so on success pattern holds the name of
    // the directory it created.
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tablekit-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    // trunc drops any earlier content, so a test can write a spoiled image over the same file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator reads every byte unformatted, whitespace included.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// from + count must lie within bytes; the range is copied byte for byte, zero bytes included.
inline std::string bytes_text(const Bytes& bytes, std::size_t from, std::size_t count) {
    return std::string(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// A dBASE III image: header, descriptors, 0x0D, records, 0x1A. Every value can
// be spoiled afterwards through the bytes.
struct DbfImage {
    struct Field {
        std::string name;
        char type;
        int width;
        int decimals = 0;
    };
    std::vector<Field> fields;
    std::vector<std::string> records;  // each the whole record, deletion flag first
    // 0xFFFFFFFF means the count is taken from records. Any other value, 0 included, is written
    // instead, so the header can disagree with the records.
    std::uint32_t count_override = 0xFFFFFFFF;

    Bytes bytes() const {
        // For fields C6 and N5 the header is 32 + 64 + 1 = 97 bytes and a record is 1 + 6 + 5 =
        // 12; the final 1 is the byte set to 0x0D below.
        int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
        int record_length = 1;
        for (const Field& f : fields) record_length += f.width;
        Bytes b(static_cast<std::size_t>(header_length), 0);
        b[0] = 0x03;
        b[1] = 126;
        b[2] = 1;
        b[3] = 2;
        std::uint32_t count = count_override != 0xFFFFFFFF ? count_override
                                                           : static_cast<std::uint32_t>(records.size());
        // The count, the header length and the record length are all stored low byte first.
        for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
        b[8] = static_cast<std::uint8_t>(header_length);
        b[9] = static_cast<std::uint8_t>(header_length >> 8);
        b[10] = static_cast<std::uint8_t>(record_length);
        b[11] = static_cast<std::uint8_t>(record_length >> 8);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::uint8_t* d = &b[32 + 32 * i];
            // Names longer than 11 characters are cut; shorter ones leave the rest of the slot
            // zero.
            for (std::size_t k = 0; k < fields[i].name.size() && k < 11; ++k)
                d[k] = static_cast<std::uint8_t>(fields[i].name[k]);
            d[11] = static_cast<std::uint8_t>(fields[i].type);
            d[16] = static_cast<std::uint8_t>(fields[i].width);
            // For a C field this byte carries the width's high byte, so widths above 255 fit;
            // other types keep their decimals here.
            d[17] = static_cast<std::uint8_t>(fields[i].type == 'C' ? fields[i].width >> 8 : fields[i].decimals);
        }
        b.back() = 0x0D;
        // Records go in exactly as given and are not padded to record_length.
        for (const std::string& r : records) b.insert(b.end(), r.begin(), r.end());
        b.push_back(0x1A);
        return b;
    }
};
