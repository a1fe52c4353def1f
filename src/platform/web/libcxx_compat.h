// C++20 library pieces that the libc++ of Debian's Emscripten (3.1.6, LLVM 14)
// lacks and the kits use: std::bit_cast, and from_chars and to_chars for a double.
// The browser edition's build includes this header before every source; the
// native builds never see it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_to_chars) || __cpp_lib_to_chars < 201611L
// As the standard's for the plain decimal numbers the kit passes: an
// out-of-range number leaves the value as it was. The C library here has no
// locales, so strtod reads the point as from_chars does.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    value = parsed;
    return {stop, errc{}};
}

// The fewest digits that read back as the same number, in printf's %g form
// (the kits show these in error details only).
inline to_chars_result to_chars(char* first, char* last, double value) {
    char text[32];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    std::string shown = text;
    if (shown.size() > static_cast<std::size_t>(last - first)) return {last, errc::value_too_large};
    return {std::copy(shown.begin(), shown.end(), first), errc{}};
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    const char* form = format == chars_format::fixed ? "%.*f" : format == chars_format::scientific ? "%.*e" : "%.*g";
    int length = std::snprintf(nullptr, 0, form, precision, value);
    if (length < 0 || length >= last - first) return {last, errc::value_too_large};
    std::snprintf(first, static_cast<std::size_t>(length) + 1, form, precision, value);
    return {first + length, errc{}};
}
#endif

}  // namespace std
