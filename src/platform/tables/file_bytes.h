// The byte work that .DBF tables and .NDX indexes share: integers stored least
// significant byte first, and reads and writes at an offset that carry on
// through interrupted and partial transfers.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace file_bytes {

inline std::uint32_t get_le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t get_le32(const std::uint8_t* p) { return get_le16(p) | (get_le16(p + 2) << 16); }
inline std::uint64_t get_le64(const std::uint8_t* p) { return get_le32(p) | std::uint64_t{get_le32(p + 4)} << 32; }

inline void put_le16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_le32(std::uint8_t* p, std::uint32_t v) {
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}
inline void put_le64(std::uint8_t* p, std::uint64_t v) {
    put_le32(p, static_cast<std::uint32_t>(v));
    put_le32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Reads up to size bytes: how many came before the end of the file, or -1 on an error.
inline std::int64_t read_at(int fd, std::int64_t offset, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, p + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// Reads exactly size bytes; the end of the file before them is a failure.
inline bool read_whole_at(int fd, std::int64_t offset, void* data, std::size_t size) {
    return read_at(fd, offset, data, size) == static_cast<std::int64_t>(size);
}

// Writes all size bytes; a write that makes no progress is a failure.
inline bool write_at(int fd, std::int64_t offset, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace file_bytes
