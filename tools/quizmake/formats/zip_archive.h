// Zip archives, the container of .xlsx and .ods workbooks, through libzip:
// parts read from a file held in memory, never unpacked past a fixed bound
// whatever the archive claims, and small archives written whole in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

// The most one part may unpack to: counted as it comes, so a part whose
// header claims less (a zip bomb) is stopped at this many bytes all the same.
constexpr std::size_t max_part_bytes = std::size_t{64} << 20;

// Whether the bytes start as a zip archive does (a local file header, or the
// end record of an empty archive).
bool looks_like_zip(std::string_view bytes);

class ZipReader {
public:
    // Opens the archive held in bytes, which must outlive the reader; ok() says
    // whether it opened (not when the bytes are damaged or cut short).
    explicit ZipReader(std::string_view bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool ok() const { return archive_ != nullptr; }
    // Whether a part of that name is in the archive (ASCII case aside).
    bool has(const std::string& name) const;
    // Whether any part's name starts with prefix and ends with suffix.
    bool has_any(std::string_view prefix, std::string_view suffix) const;
    // Hands the part to sink a piece at a time; false, with the reason, when the
    // part is missing, encrypted, damaged, larger than max_part_bytes unpacked, or
    // the sink says stop (its reason is then the caller's).
    bool read(const std::string& name, const std::function<bool(std::string_view)>& sink, std::string& reason) const;
    // The whole part, for the small ones (a mimetype, a manifest).
    bool read_whole(const std::string& name, std::string& content, std::string& reason) const;

private:
    struct zip* archive_ = nullptr;  // libzip's zip_t
};

// One part of an archive to write; stored unpacked when store is true (the
// mimetype an OpenDocument file starts with).
struct ZipEntry {
    std::string name;
    std::string content;
    bool store = false;
};
// The bytes of an archive holding the entries in order; false with the reason.
bool zip_bytes(const std::vector<ZipEntry>& entries, std::string& bytes, std::string& reason);
