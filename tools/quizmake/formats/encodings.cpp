#include "formats/encodings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>

namespace {
const iconv_t no_converter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// A converter from the named encoding to UTF-8, closed when it goes. An empty
// name would be the locale's encoding to iconv, which is no name the author gave.
class ToUtf8 {
public:
    explicit ToUtf8(const std::string& from) : cd_(from.empty() ? no_converter : iconv_open("UTF-8", from.c_str())) {}
    ~ToUtf8() {
        if (ok()) iconv_close(cd_);
    }
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;
    bool ok() const { return cd_ != no_converter; }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};
}  // namespace

bool known_encoding(const std::string& name) { return ToUtf8(name).ok(); }

bool decode_to_utf8(const std::string& encoding, std::string_view text, std::string& out, std::string& error, int& line) {
    out.clear();
    line = 0;
    ToUtf8 converter(encoding);
    if (!converter.ok()) {
        error = "\"" + encoding + "\" is not an encoding iconv knows";
        return false;
    }
    char* in = const_cast<char*>(text.data());  // iconv's signature; it only reads the input
    std::size_t in_left = text.size();
    char buffer[4096];
    for (bool flushed = false; !flushed;) {
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        // Once the input is used up, a last call puts out what a stateful encoding still holds.
        flushed = in_left == 0;
        std::size_t r = flushed ? iconv(converter.get(), nullptr, nullptr, &o, &o_left)
                                : iconv(converter.get(), &in, &in_left, &o, &o_left);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        line = 1 + static_cast<int>(std::count(out.begin(), out.end(), '\n'));
        if (errno == EILSEQ) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(*in)));
            error = std::string("the byte ") + byte + " is no character of " + encoding;
        } else {
            error = "the file ends inside a character of " + encoding;
        }
        return false;
    }
    return true;
}

const char* windows_encoding(int code_page_number) {
    switch (code_page_number) {
    case 852: return "WINDOWS-1250";
    case 866: return "WINDOWS-1251";
    case 737: return "WINDOWS-1253";
    case 857: return "WINDOWS-1254";
    default: return "WINDOWS-1252";
    }
}
