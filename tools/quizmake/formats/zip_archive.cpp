/*
 * Reads and writes zip archives held wholly in memory through libzip. ZipReader opens a borrowed
 * buffer read-only and streams a named part to a sink in fixed pieces, counting unpacked bytes
 * against max_part_bytes. zip_bytes adds entries to an archive over an empty memory source, closes
 * it so libzip writes into that source, then copies the bytes out.
 */
#include "formats/zip_archive.h"

#include <zip.h>

namespace {
constexpr std::string_view local_header = "PK\x03\x04";
constexpr std::string_view empty_archive = "PK\x05\x06";
constexpr std::size_t piece_bytes = 65536;

// A zip_file_t closed on every way out.
struct OpenPart {
    zip_file_t* file;
    ~OpenPart() {
        if (file) zip_fclose(file);
    }
};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// With max_part_bytes at 64 << 20, shifting right by 20 gives 64, so the text reads 64 MiB.
std::string unpacked_bound() { return "unpacks to more than " + std::to_string(max_part_bytes >> 20) + " MiB, the most quizmake unpacks of one part"; }
}  // namespace

bool looks_like_zip(std::string_view bytes) { return starts_with(bytes, local_header) || starts_with(bytes, empty_archive); }

ZipReader::ZipReader(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The source borrows bytes without copying or freeing them; once the open succeeds the archive
    // owns the source, so it is freed here only on failure.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive_) zip_source_free(source);
    }
    zip_error_fini(&error);
}

ZipReader::~ZipReader() {
    // Discard rather than close: the archive is read-only and nothing is written back.
    if (archive_) zip_discard(archive_);
}

bool ZipReader::has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

bool ZipReader::has_any(std::string_view prefix, std::string_view suffix) const {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
        if (name && starts_with(name, prefix) && ends_with(name, suffix)) return true;
    }
    return false;
}

bool ZipReader::read(const std::string& name, const std::function<bool(std::string_view)>& sink, std::string& reason) const {
    zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        reason = "the part " + name + " is missing";
        return false;
    }
    zip_stat_t stat;
    // A stated size above the bound refuses the part before anything is unpacked; a size below it
    // proves nothing, so the loop still counts.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > max_part_bytes) {
        reason = "the part " + name + " " + unpacked_bound();
        return false;
    }
    OpenPart part{zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0)};
    if (!part.file) {
        reason = "the part " + name + " cannot be read (" + zip_strerror(archive_) + ")";
        return false;
    }
    // The size a header gives is only a claim: the bytes are counted as they come.
    std::string piece(piece_bytes, '\0');
    std::size_t total = 0;
    for (;;) {
        zip_int64_t got = zip_fread(part.file, piece.data(), piece.size());
        if (got < 0) {
            reason = "the part " + name + " is damaged (" + zip_file_strerror(part.file) + ")";
            return false;
        }
        if (got == 0) return true;
        total += static_cast<std::size_t>(got);
        // Checked before the sink runs, so the sink never sees bytes past the bound: a part
        // claiming 1 KiB that unpacks to 70 MiB is stopped on the piece that takes total past 64
        // MiB.
        if (total > max_part_bytes) {
            reason = "the part " + name + " " + unpacked_bound();
            return false;
        }
        // A refusing sink ends the read with reason untouched; the sink keeps its own reason.
        if (!sink(std::string_view(piece.data(), static_cast<std::size_t>(got)))) return false;
    }
}

bool ZipReader::read_whole(const std::string& name, std::string& content, std::string& reason) const {
    content.clear();
    return read(name, [&](std::string_view piece) {
        content += piece;
        return true;
    }, reason);
}

namespace {
// The archive's bytes, once zip_close has written them into the kept source.
bool source_bytes(zip_source_t* source, std::string& bytes) {
    zip_stat_t stat;
    // After zip_close the source holds the finished archive; one read copies it whole, and a short
    // read counts as failure.
    if (zip_source_stat(source, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0) return false;
    bytes.assign(static_cast<std::size_t>(stat.size), '\0');
    zip_int64_t got = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    return got == static_cast<zip_int64_t>(bytes.size());
}

bool add_entries(zip_t* archive, const std::vector<ZipEntry>& entries) {
    for (const ZipEntry& e : entries) {
        // The content is not copied and libzip reads it only at zip_close, so entries must live
        // until then, as they do inside zip_bytes.
        zip_source_t* part = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        zip_int64_t index = part ? zip_file_add(archive, e.name.c_str(), part, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source zip_file_add rejected is still the caller's to free; once added, the
            // archive owns it.
            if (part) zip_source_free(part);
            return false;
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) return false;
    }
    return true;
}
}  // namespace

bool zip_bytes(const std::vector<ZipEntry>& entries, std::string& bytes, std::string& reason) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source) zip_source_free(source);
        return false;
    }
    zip_error_fini(&error);
    // Without this extra reference zip_close or zip_discard would free the source with the
    // archive; the zip_source_free at the end drops it.
    zip_source_keep(source);  // zip_close writes into it; its bytes are read after
    bool ok = add_entries(archive, entries);
    if (!ok) {
        // The message is taken before zip_discard frees the archive it comes from.
        reason = zip_strerror(archive);
        zip_discard(archive);
    } else if (zip_close(archive) != 0) {
        reason = zip_strerror(archive);
        zip_discard(archive);
        ok = false;
    }
    if (ok && !source_bytes(source, bytes)) {
        reason = "the archive could not be read back from memory";
        ok = false;
    }
    zip_source_free(source);
    return ok;
}
