/*
 * Tells apart the files a user may give quizmake instead of a sheet of questions, and reads the
 * two workbook kinds it supports. read_workbook_rows checks the leading bytes first. A zip goes to
 * read_archive, which tells Office Open XML, OpenDocument, Moodle backups and Numbers documents
 * apart by the parts they hold, and passes .xlsx on to read_xlsx_sheet and .ods to read_ods_sheet.
 * An OLE2 compound file is named by the stream names it contains, and PDF, Rich Text, gzip and
 * markup are each refused with a reason naming what to save instead. wanted_sheet and
 * no_such_sheet are shared by both sheet readers to pick a sheet and to explain a miss.
 */
#include "formats/workbook.h"

#include "formats/workbook_sheets.h"
#include "formats/zip_archive.h"

namespace {
// Compared only against the file's first bytes, both here and in is_workbook_file.
constexpr std::string_view ole2_magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Ends most refusal reasons, after a colon; into_a_sheet and from_moodle are the advice for files
// that hold questions in another form.
constexpr std::string_view save_as = "save it as .xlsx, .ods or CSV (UTF-8)";
// A document's questions go into a sheet: quizmake template writes one with the columns.
constexpr std::string_view into_a_sheet =
    "copy its questions into a sheet with quizmake's columns (quizmake template FILE writes one) and save that as .xlsx, .ods or CSV (UTF-8)";
// Shared by the zipped Moodle backup refusal and the gzip refusal, since read_workbook_rows names
// a backup as one kind of gzip file.
constexpr std::string_view from_moodle = "export the question bank from Moodle as Moodle XML or GIFT instead";

// Files saved by other programs, told by their first bytes: what each is.
struct Magic {
    std::string_view bytes;
    const char* what;
};
// Tried in order by document_kind against the file's first bytes; a matching prefix yields the
// description, which read_workbook_rows follows with into_a_sheet.
constexpr Magic documents[] = {
    {"%PDF-", "a PDF document"},
    {"{\\rtf", "a Rich Text document (.rtf)"},
};
constexpr std::string_view gzip_magic = "\x1F\x8B";
// Both type strings are matched as prefixes of the mimetype part, and the spreadsheet one is tried
// first, so the general OpenDocument prefix only catches the other kinds.
constexpr std::string_view ods_type = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view opendocument_type = "application/vnd.oasis.opendocument.";

// Whether an OLE2 compound file holds a stream of that name; the names are in
// its directory in UTF-16LE.
bool has_stream(std::string_view bytes, std::string_view name) {
    std::string wide;
    // Each ASCII character is paired with a zero byte, so "Book" is searched as B,0,o,0,o,0,k,0
    // anywhere in the file's bytes.
    for (char c : name) wide += {c, '\0'};
    return bytes.find(wide) != std::string_view::npos;
}

std::string_view after_blanks(std::string_view bytes) {
    // A UTF-8 byte order mark is dropped before the blanks, so markup saved with one still starts
    // with '<'; all-blank input gives an empty view, whose first character never equals "<".
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : bytes.substr(first);
}

// Stores the reason and gives back false, so each refusal is a single return statement.
bool refuse(std::string& reason, std::string what) {
    reason = std::move(what);
    return false;
}

constexpr std::string_view locked =
    "a workbook locked by a password, which quizmake cannot read: save a copy without the password as .xlsx, .ods or CSV (UTF-8)";

// Office Open XML's list of the parts' types names the document's kind: a
// workbook's the spreadsheet's (also a workbook with macros, whose sheets are
// spreadsheetml), a Word document's wordprocessingml.
bool read_office(const ZipReader& archive, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading) {
    std::string types;
    // When the list cannot be read, read_whole's own reason is passed on unchanged.
    if (!archive.read_whole("[Content_Types].xml", types, reason)) return false;
    // The spreadsheet types are tested before the others, so a package whose list also names word
    // or presentation parts is still read as a workbook.
    if (types.find("spreadsheetml") != std::string::npos || types.find("ms-excel") != std::string::npos) {
        return read_xlsx_sheet(archive, sheet, rows, reason, reading);
    }
    if (types.find("wordprocessingml") != std::string::npos) return refuse(reason, "a Word document (.docx), not a workbook: " + std::string(into_a_sheet));
    if (types.find("presentationml") != std::string::npos) {
        return refuse(reason, "a PowerPoint presentation (.pptx), not a workbook: " + std::string(into_a_sheet));
    }
    // Any other Office package is refused with the general advice.
    return refuse(reason, "an Office document but no workbook: " + std::string(save_as));
}

bool read_opendocument(const ZipReader& archive, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading) {
    std::string manifest;
    // The manifest is optional: a missing one leaves manifest empty and the sheet is read; only a
    // manifest that is present but unreadable stops here.
    if (archive.has("META-INF/manifest.xml") && !archive.read_whole("META-INF/manifest.xml", manifest, reason)) return false;
    // The word appearing anywhere in the manifest text is enough to refuse the file as locked.
    if (manifest.find("encryption-data") != std::string::npos) return refuse(reason, std::string(locked));
    return read_ods_sheet(archive, sheet, rows, reason, reading);
}

bool read_archive(std::string_view bytes, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading) {
    // An archive the reader reports as not ok is named damaged, before any part is looked up.
    ZipReader archive(bytes);
    if (!archive.ok()) {
        return refuse(reason, "a zip archive that is damaged or cut short (an .xlsx or .ods file is one): save it again as .xlsx, .ods or CSV (UTF-8)");
    }
    // [Content_Types].xml is tested first, so an Office package is never taken for OpenDocument
    // even when it holds a content.xml.
    if (archive.has("[Content_Types].xml")) return read_office(archive, sheet, rows, reason, reading);
    if (archive.has("moodle_backup.xml")) return refuse(reason, "a Moodle course backup (.mbz), not a question bank: " + std::string(from_moodle));
    if (archive.has_any("Index/", ".iwa") || archive.has("index.xml.gz")) {
        return refuse(reason, "an Apple Numbers document, which quizmake cannot read: export it from Numbers as Excel (.xlsx) or CSV");
    }
    std::string mimetype;
    // A missing mimetype part leaves the string empty; only a present one that fails to read stops
    // here.
    if (archive.has("mimetype") && !archive.read_whole("mimetype", mimetype, reason)) return false;
    // Only the first word is kept, so a trailing newline cannot break the prefix compare:
    // "application/vnd.oasis.opendocument.spreadsheet\r\n" becomes the bare type.
    mimetype = mimetype.substr(0, mimetype.find_first_of(" \r\n"));
    // An archive with no mimetype but a content.xml is still tried as .ods, and read_ods_sheet
    // then judges content.xml.
    if (mimetype.compare(0, ods_type.size(), ods_type) == 0 || (mimetype.empty() && archive.has("content.xml"))) {
        return read_opendocument(archive, sheet, rows, reason, reading);
    }
    // Reached only when the spreadsheet prefix failed: a type containing ".text" gets
    // into_a_sheet, and every other OpenDocument kind gets the general advice.
    if (mimetype.compare(0, opendocument_type.size(), opendocument_type) == 0) {
        if (mimetype.find(".text") != std::string::npos) return refuse(reason, "an OpenDocument text (.odt), not a workbook: " + std::string(into_a_sheet));
        return refuse(reason, "an OpenDocument file but no spreadsheet: " + std::string(save_as));
    }
    return refuse(reason, "a zip archive but no workbook: " + std::string(save_as));
}
}  // namespace

namespace {
// nullptr when no entry matches; is_workbook_file and read_workbook_rows both treat non-null as a
// recognised document.
const char* document_kind(std::string_view bytes) {
    for (const Magic& m : documents) {
        if (bytes.substr(0, m.bytes.size()) == m.bytes) return m.what;
    }
    return nullptr;
}

// Markup is a web page when it says so at its start; other XML is named by its first element.
std::string markup_kind(std::string_view bytes) {
    // Only the first 512 bytes after the BOM and blanks are searched, with ASCII letters lowered,
    // so "<!DOCTYPE HTML>" matches but a tag further down is not seen.
    std::string head(after_blanks(bytes).substr(0, 512));
    for (char& c : head) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos) {
        return "a web page (HTML), not a workbook quizmake reads: " + std::string(save_as);
    }
    // read_workbook_rows calls this last, for bytes that no earlier test matched; when
    // is_workbook_file held, such bytes start with '<'.
    return "an XML file, but neither a workbook nor Moodle XML (whose first element is <quiz>): " + std::string(save_as);
}
}  // namespace

bool is_workbook_file(std::string_view bytes) {
    // Runs the same five tests as read_workbook_rows' branches, so each file accepted here gets
    // either rows or a named reason there.
    return looks_like_zip(bytes) || bytes.substr(0, ole2_magic.size()) == ole2_magic || after_blanks(bytes).substr(0, 1) == "<" ||
           bytes.substr(0, gzip_magic.size()) == gzip_magic || document_kind(bytes) != nullptr;
}

bool read_workbook_rows(std::string_view bytes, const std::string& sheet, std::vector<CsvRow>& rows, std::string& reason, SheetReading* reading) {
    // Cleared first, so a refusal made before any sheet is read leaves rows empty rather than
    // holding an earlier file's rows.
    rows.clear();
    // Zip is tested first because .xlsx, .ods and every zipped kind that read_archive names share
    // that start.
    if (looks_like_zip(bytes)) return read_archive(bytes, sheet, rows, reason, reading);
    if (bytes.substr(0, ole2_magic.size()) == ole2_magic) {
        // Office keeps a workbook with a password in such a file, the key described in its EncryptionInfo stream.
        if (has_stream(bytes, "EncryptionInfo")) return refuse(reason, std::string(locked));
        // Either main stream name marks an Excel file; EncryptionInfo was tested first, so a
        // locked .xls gets the password advice instead.
        if (has_stream(bytes, "Workbook") || has_stream(bytes, "Book")) {
            return refuse(reason, "an Excel 97-2003 workbook (.xls), which quizmake cannot read: " + std::string(save_as));
        }
        if (has_stream(bytes, "WordDocument")) return refuse(reason, "a Word 97-2003 document (.doc), not a workbook: " + std::string(into_a_sheet));
        return refuse(reason, "an Office 97-2003 document but no workbook: " + std::string(save_as));
    }
    // Tested after OLE2 and before gzip; the prefix table alone decides, and the description leads
    // the reason.
    if (const char* what = document_kind(bytes)) return refuse(reason, std::string(what) + ", which quizmake cannot read: " + std::string(into_a_sheet));
    if (bytes.substr(0, gzip_magic.size()) == gzip_magic) {
        return refuse(reason, "a gzip-compressed file, such as a Moodle course backup (.mbz), which quizmake cannot read: " + std::string(from_moodle) +
                                  ", or unpack it");
    }
    return refuse(reason, markup_kind(bytes));
}

bool wanted_sheet(const std::string& name, const std::string& wanted, bool first) {
    // With no name wanted, only the sheet the caller marks first is chosen; the .xlsx reader
    // passes chosen == 0.
    if (wanted.empty()) return first;
    // Lengths must match, and only A to Z are folded, so "sheet1" matches "Sheet1" while two names
    // differing only in the case of a non-ASCII letter stay distinct.
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(name[i]) != lower(wanted[i])) return false;
    }
    return true;
}

std::string no_such_sheet(const std::vector<std::string>& names, const std::string& wanted) {
    if (names.empty()) return "the workbook has no sheet";
    std::string list;
    // At most 20 names are listed, each quoted and comma-separated; 23 sheets give the first 20
    // followed by " ...".
    for (std::size_t i = 0; i < names.size() && i < 20; ++i) list += (i ? ", \"" : "\"") + names[i] + "\"";
    if (names.size() > 20) list += " ...";
    return "the workbook has no sheet \"" + wanted + "\"; its sheets: " + list;
}
