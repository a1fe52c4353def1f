#include "formats/page_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/bytestream.h>
#include <unicode/unistr.h>

namespace {
struct Fold {
    char32_t code_point;
    const char* plain;
};
// Characters with a plain form everyone reads the same, taken where a page lacks them.
constexpr Fold folds[] = {
    {0x00AB, "\""}, {0x00BB, "\""}, {0x2039, "'"},  {0x203A, "'"},
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"},  {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""},
    {0x2013, "-"},  {0x2014, "-"},  {0x2212, "-"},  {0x2026, "..."}, {0x00AD, ""},  {0x202F, "\u00A0"},
    {0x03BC, "\u00B5"}, {0x00B5, "\u03BC"},  // the micro sign and the Greek mu look alike
    {0x0218, "\u015E"}, {0x0219, "\u015F"}, {0x021A, "\u0162"}, {0x021B, "\u0163"},  // Ș ș Ț ț with a cedilla
};

std::string code_of(char32_t ch) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    return code;
}

std::string utf8_of(char32_t ch) {
    std::string text;
    utf8::append(text, ch);
    return text;
}

// Every page has the no-break space here; the game shows it blank, and a
// question is not wrapped there.
constexpr std::uint8_t no_break_space = 0xFF;

// The byte of a character in the page: a printable one, or a control byte's picture.
std::optional<std::uint8_t> byte_in(int page, char32_t ch) {
    if (ch == 0x00A0) return no_break_space;
    if (std::optional<std::uint8_t> b = code_page_byte(page, ch)) return b;
    for (int b = 0x01; b <= 0x7F; b = b == 0x1F ? 0x7F : b + 1) {
        if (code_page_char(page, static_cast<std::uint8_t>(b)) == ch) return static_cast<std::uint8_t>(b);
    }
    return std::nullopt;
}

// Appends the bytes of a text the page holds every character of as it is;
// false, out unchanged, when it lacks one.
bool append_all(int page, std::string_view text, std::string& out) {
    std::string bytes;
    char32_t ch = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!utf8::next(text, pos, ch)) return false;
        std::optional<std::uint8_t> b = byte_in(page, ch);
        if (!b) return false;
        bytes += static_cast<char>(*b);
    }
    out += bytes;
    return true;
}

// Appends the character as the page holds it, itself or its plain form.
bool append_held(int page, char32_t ch, std::string& out) {
    if (std::optional<std::uint8_t> b = byte_in(page, ch)) {
        out += static_cast<char>(*b);
        return true;
    }
    const Fold* fold = std::find_if(std::begin(folds), std::end(folds), [ch](const Fold& f) { return f.code_point == ch; });
    return fold != std::end(folds) && append_all(page, fold->plain, out);
}

void add_once(std::vector<char32_t>& characters, char32_t ch) {
    if (std::find(characters.begin(), characters.end(), ch) == characters.end()) characters.push_back(ch);
}

// The byte of the letter with its last marks dropped, as few as the page needs:
// Greek ΰ is ϋ in a Greek page, where Latin letters would be out of place.
std::optional<std::uint8_t> fewer_marks_in(int page, char32_t ch) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString parts;
    if (U_FAILURE(status) || !nfd->getDecomposition(static_cast<UChar32>(ch), parts)) return std::nullopt;
    for (std::int32_t kept = parts.countChar32() - 1; kept >= 1; --kept) {
        icu::UnicodeString letter = nfc->normalize(parts.tempSubString(0, parts.moveIndex32(0, kept)), status);
        if (U_SUCCESS(status) && letter.countChar32() == 1) {
            if (std::optional<std::uint8_t> b = byte_in(page, static_cast<char32_t>(letter.char32At(0)))) return b;
        }
    }
    return std::nullopt;
}

// Appends a character beyond ASCII as the page holds it, or when
// transliterating the page's letter with fewer marks or else its plain
// letters; otherwise notes it as lacking.
void append_beyond_ascii(char32_t ch, PageConversion& conversion, std::string& out) {
    add_once(conversion.met, ch);
    if (append_held(conversion.page, ch, out)) return;
    if (!conversion.transliterate) {
        add_once(conversion.lacking, ch);
        return;
    }
    const char* plain = transliteration(ch);
    if (std::optional<std::uint8_t> b = fewer_marks_in(conversion.page, ch)) out += static_cast<char>(*b);
    else if (!plain || !append_all(conversion.page, plain, out)) return add_once(conversion.lacking, ch);
    ++conversion.changed;
}

// The text in Unicode's composed form, as the pages hold letters: macOS saves
// "é" as e and a combining accent, and the Greek question mark is the
// semicolon. Valid UTF-8 only.
std::string composed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::StringPiece in(utf8.data(), static_cast<std::int32_t>(utf8.size()));
    if (U_FAILURE(status) || nfc->isNormalizedUTF8(in, status)) return std::string(utf8);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    status = U_ZERO_ERROR;
    nfc->normalizeUTF8(0, in, sink, nullptr, status);
    return U_SUCCESS(status) ? out : std::string(utf8);
}
}  // namespace

bool to_page(std::string_view written, PageConversion& conversion, std::string& out, std::string& error) {
    out.clear();
    if (utf8_length(written) != written.size()) {
        error = "text is not valid UTF-8";
        return false;
    }
    const std::string utf8 = composed(written);
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t ch = 0;
        if (!utf8::next(utf8, pos, ch)) {
            error = "text is not valid UTF-8";
            return false;
        }
        if (ch == '\n' || (ch >= 0x20 && ch < 0x7F)) {
            out += static_cast<char>(ch);
        } else if (ch < 0x20 || ch == 0x7F) {
            error = "control character " + code_of(ch) + " cannot be stored";
            return false;
        } else {
            append_beyond_ascii(ch, conversion, out);
        }
    }
    return true;
}

bool utf8_to_page(int page, std::string_view utf8, std::string& out, std::string& error) {
    PageConversion conversion{page, false, {}, 0, {}};
    if (!to_page(utf8, conversion, out, error)) return false;
    if (conversion.lacking.empty()) return true;
    char32_t first = conversion.lacking[0];
    // Named first: g++ 12 warns falsely (-Wrestrict) on a literal put before a temporary string.
    const std::string lacking = utf8_of(first);
    error = "'" + lacking + "' (" + code_of(first) + ") is not in code page " + std::to_string(code_page(page).number);
    return false;
}

bool page_holds(int page, char32_t ch) {
    std::string scratch;
    return append_held(page, ch, scratch);
}

bool some_page_holds(char32_t ch) {
    for (int page = 0; page < code_page_count; ++page) {
        if (page_holds(page, ch)) return true;
    }
    return false;
}

std::string page_to_utf8(int page, std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        out += b == no_break_space ? "\u00A0" : code_page_utf8(page, b);
    }
    return out;
}

std::string quoted_characters(const std::vector<char32_t>& characters) {
    std::string text;
    for (char32_t ch : characters) {
        text += (text.empty() ? "'" : ", '") + utf8_of(ch) + "'";
        if (!transliteration(ch) && !some_page_holds(ch)) text += " (" + code_of(ch) + ")";
    }
    return text;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t pos = 0;
    for (char32_t ch = 0; pos < text.size() && utf8::next(text, pos, ch);) {
    }
    return pos;
}
