/*
 * Draws a spreadsheet cell's number through its number format code, as the cell shows it.
 * formatted_number parses the value, picks the section of the code for its sign with section_for,
 * and splits it into Pieces with pieces_of, which has mark_minutes turn an m beside hours or
 * seconds into minutes. Pieces with date or time parts go to date_text. Other codes draw their
 * first number piece with number_piece among their literal text, and whatever cannot be drawn this
 * way falls back to general_text. builtin_number_format gives the code for a built-in format id,
 * empty for those read in the general form.
 */
#include "formats/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/sheet_rows.h"

namespace {
// One piece of a format code: a run of one code letter ("yyyy", "mm", "0.00"
// as a number) or literal text.
struct Piece {
    enum Kind { literal, year, month, day, hour, minute, second, am_pm, number } kind = literal;
    // The code letters as written, whose count picks the width or the form drawn.
    std::string text;
};

// Setting bit 0x20 lowers an ASCII capital, so 'M' becomes 'm'; only letters are compared with it.
bool lower_is(char c, char letter) { return (c | 0x20) == letter; }

// The section of a code that shows value: a negative number takes the second
// when there is one (its sign then left to the code).
std::string_view section_for(std::string_view code, bool negative) {
    // Splits on ';' outside quotes and skips the character after a backslash: for -5,
    // "#,##0;(#,##0)" gives "(#,##0)". A third section, for zero, is never chosen.
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"') quoted = !quoted;
        else if (code[i] == '\\' && !quoted) ++i;
        else if (code[i] == ';' && !quoted) {
            sections.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.substr(std::min(start, code.size())));
    return negative && sections.size() > 1 ? sections[1] : sections[0];
}

// Declared ahead so pieces_of can call it.
void mark_minutes(std::vector<Piece>& pieces);

// The pieces of a section; brackets ([Red], [$-405], [h]) give nothing but
// an elapsed hour's h, and _x and *x a space and nothing.
std::vector<Piece> pieces_of(std::string_view code) {
    std::vector<Piece> pieces;
    // Adjacent literal characters merge into one piece.
    auto literal = [&](std::string_view text) {
        if (pieces.empty() || pieces.back().kind != Piece::literal) pieces.push_back({Piece::literal, ""});
        pieces.back().text += text;
    };
    // '.' and ',' belong to a number only after a digit placeholder; elsewhere they are literal
    // text.
    auto in_number = [&] { return !pieces.empty() && pieces.back().kind == Piece::number; };
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            // An unclosed quote runs to the end of the code.
            end = end == std::string_view::npos ? code.size() : end;
            literal(code.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal(code.substr(++i, 1));
        } else if (c == '_' || c == '*') {
            if (c == '_') literal(" ");
            // Skips the character after _ or *; _x stands for one space.
            ++i;
        } else if (c == '[') {
            // Only a bracket whose content starts with h makes a piece: an hour whose text starts
            // with '[', so date_text draws elapsed hours. [Red], [$-405] and the like give
            // nothing.
            std::size_t end = std::min(code.find(']', i), code.size());
            std::string_view inside = code.substr(i + 1, end - i - 1);
            if (!inside.empty() && lower_is(inside[0], 'h')) pieces.push_back({Piece::hour, "[" + std::string(inside)});
            i = end;
        } else if (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm") {
            pieces.push_back({Piece::am_pm, "AM/PM"});
            // Moves to the last character of the marker; the loop's ++i steps past it.
            i += 4;
        } else if (code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p") {
            pieces.push_back({Piece::am_pm, "A/P"});
            i += 2;
        } else if (c == '0' || c == '#' || c == '?' || c == '%' || ((c == '.' || c == ',') && in_number())) {
            // A run of placeholders, with the points and commas inside it, becomes one number
            // piece, so "#,##0.00" stays whole.
            if (!in_number()) pieces.push_back({Piece::number, ""});
            pieces.back().text += c;
        } else if (lower_is(c, 'y') || lower_is(c, 'm') || lower_is(c, 'd') || lower_is(c, 'h') || lower_is(c, 's')) {
            // A run of one letter in either case becomes one piece: "yyyy" is a year, and "mm" is
            // a month until mark_minutes looks at it.
            Piece::Kind kind = lower_is(c, 'y') ? Piece::year : lower_is(c, 'm') ? Piece::month : lower_is(c, 'd') ? Piece::day
                             : lower_is(c, 'h') ? Piece::hour : Piece::second;
            std::size_t end = i;
            while (end < code.size() && lower_is(code[end], static_cast<char>(c | 0x20))) ++end;
            pieces.push_back({kind, std::string(code.substr(i, end - i))});
            // end is past the run; the loop's ++i then lands on it.
            i = end - 1;
        } else if (lower_is(c, 'e') || (c == '/' && in_number())) {
            return {};  // an exponent or a fraction: drawn in the general form
        } else if (c != '@') {
            // '@', the text placeholder, draws nothing; every other character is literal.
            literal(code.substr(i, 1));
        }
    }
    mark_minutes(pieces);
    return pieces;
}

// An m beside an hour or a second is a minute.
void mark_minutes(std::vector<Piece>& pieces) {
    // Each month piece looks at the nearest non-literal piece on each side. In "h:mm" and "mm:ss"
    // the mm is a minute; in "m/d/yyyy" the m stays a month.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind != Piece::month) continue;
        for (std::size_t j = i; j-- > 0;) {
            if (pieces[j].kind == Piece::literal) continue;
            if (pieces[j].kind == Piece::hour) pieces[i].kind = Piece::minute;
            break;
        }
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            if (pieces[j].kind == Piece::literal) continue;
            if (pieces[j].kind == Piece::second) pieces[i].kind = Piece::minute;
            break;
        }
    }
}

// Pads with zeros to width and never cuts: padded(7, 2) is "07", and padded(2024, 2) is "2024".
std::string padded(std::int64_t n, std::size_t width) {
    std::string digits = std::to_string(n);
    return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

// The calendar day of a day count from 1970-01-01 (Howard Hinnant's civil_from_days).
void civil_date(std::int64_t days, std::int64_t& year, int& month, int& day) {
    // Counts in eras of 400 years that begin on 1 March, so January and February fall in the next
    // year, hence the + (month <= 2) at the end. Day 0 traces to era 4, year 369 of it, day 306 of
    // that year and month index 10, giving 1 January 1970.
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t of_era = days - era * 146097;
    std::int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    std::int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    std::int64_t mp = (5 * of_year + 2) / 153;
    day = static_cast<int>(of_year - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = year_of_era + era * 400 + (month <= 2);
}

const std::array<const char*, 12> month_names{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
const std::array<const char*, 7> day_names{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// A date and time from Excel's serial day (1 is 1900-01-01; Excel counts a
// 29 February 1900 that never was, day 60).
std::string date_text(double serial, const std::vector<Piece>& pieces) {
    if (serial < 0 || serial >= 2958466) return {};  // before 1900 or past 9999: Excel shows ####
    // Rounded to whole seconds before the split, so serial 45000.5 gives day 45000 and 43200
    // seconds, which is 12:00:00.
    std::int64_t seconds = std::llround(serial * 86400.0);
    std::int64_t whole = seconds / 86400, in_day = seconds % 86400;
    std::int64_t year = 1900;
    int month = 2, day = 29;
    // Serials below 60 lie before the phantom day and shift by one less. Serial 1 gives day
    // -25567, which is 1 January 1900, and serial 61 gives day -25508, which is 1 March 1900.
    if (whole != 60) civil_date(whole - (whole < 60 ? 25568 : 25569), year, month, day);
    // Serial 0 shows as day 0 of January 1900.
    if (whole == 0) year = 1900, month = 1, day = 0;
    int weekday = static_cast<int>((whole + 6) % 7);  // day 1 was a Sunday in Excel's count
    bool twelve = false;
    // Any AM/PM or A/P piece makes every hour piece of the section a 12-hour one.
    for (const Piece& p : pieces) twelve = twelve || p.kind == Piece::am_pm;
    std::string out;
    for (const Piece& p : pieces) {
        std::size_t n = p.text.size();
        std::int64_t hour = in_day / 3600;
        switch (p.kind) {
        case Piece::literal: out += p.text; break;
        // y and yy give two digits; three or more letters give four.
        case Piece::year: out += n <= 2 ? padded(year % 100, 2) : padded(year, 4); break;
        case Piece::month:
            // m, mm, mmm and mmmmm give the number, the padded number, three letters and the first
            // letter; four letters, or more than five, give the full name.
            out += n == 1 ? std::to_string(month) : n == 2 ? padded(month, 2)
                 : n == 3 ? std::string(month_names[month - 1]).substr(0, 3) : n == 5 ? std::string(1, month_names[month - 1][0])
                 : month_names[month - 1];
            break;
        case Piece::day:
            // d and dd give the day number, ddd the weekday's first three letters, and four or
            // more its full name.
            out += n == 1 ? std::to_string(day) : n == 2 ? padded(day, 2)
                 : n == 3 ? std::string(day_names[weekday]).substr(0, 3) : day_names[weekday];
            break;
        // [h] counts whole days too, so serial 1.5 gives 36. In the 12-hour form, 0 shows as 12
        // and 13 as 1.
        case Piece::hour:
            if (p.text[0] == '[') out += std::to_string(whole * 24 + hour);  // elapsed hours
            else out += padded(twelve ? (hour + 11) % 12 + 1 : hour, n >= 2 ? 2 : 1);
            break;
        case Piece::minute: out += padded(in_day / 60 % 60, n >= 2 ? 2 : 1); break;
        case Piece::second: out += padded(in_day % 60, n >= 2 ? 2 : 1); break;
        // Noon and after is P or PM.
        case Piece::am_pm: out += p.text == "A/P" ? (hour < 12 ? "A" : "P") : (hour < 12 ? "AM" : "PM"); break;
        case Piece::number: break;
        }
    }
    return out;
}

// Digits grouped by thousands with the separator the decimal calls for.
std::string grouped(const std::string& digits, char decimal) {
    // A decimal comma groups with a no-break space; any other decimal groups with commas.
    const std::string separator = decimal == ',' ? "\u00A0" : ",";
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit from which a multiple of three digits remain:
        // "1234567" becomes "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

// value drawn by one number piece ("#,##0.00", "0%"), with the sign when it is shown.
std::string number_piece(double value, const std::string& code, char decimal, bool signed_value) {
    // Splits the piece's code at its point. In the fraction every 0, # and ? is a place, and fixed
    // is the place of the last 0, so "0.0#" gives two places, one of them fixed.
    std::size_t point = code.find('.');
    std::string integer = code.substr(0, point), fraction = point == std::string::npos ? "" : code.substr(point + 1);
    std::size_t fixed = 0, places = 0;
    for (char c : fraction) {
        if (c == '0') fixed = ++places;
        else if (c == '#' || c == '?') ++places;
    }
    char buffer[400];
    // Rounds the absolute value to that many places; the sign is added by hand below.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, static_cast<int>(places));
    if (error != std::errc()) return {};
    std::string digits(buffer, end);
    std::string whole = digits.substr(0, digits.find('.')), part = places > 0 ? digits.substr(digits.find('.') + 1) : "";
    while (part.size() > fixed && part.back() == '0') part.pop_back();
    std::size_t min_whole = 0;
    for (char c : integer) min_whole += c == '0';
    // With no 0 before the point, a zero whole part vanishes, so "#.00" draws 0.5 as ".50". Each 0
    // there is a digit that is always shown.
    if (whole == "0" && min_whole == 0) whole.clear();
    if (whole.size() < min_whole) whole.insert(0, min_whole - whole.size(), '0');
    // Grouping needs a ',' with more of the integer code after it, as in "#,##0"; a ',' that ends
    // the integer code does not group.
    bool group = integer.find(',') != std::string::npos && integer.find(',') + 1 < integer.size();
    // A minus appears only when this section shows the sign and some drawn digit is not zero:
    // -0.001 under "0.00" draws "0.00".
    std::string out = (signed_value && value < 0 && (whole + part).find_first_not_of('0') != std::string::npos) ? "-" : "";
    out += group ? grouped(whole, decimal) : whole;
    if (!part.empty()) out += decimal + part;
    // One '%' for each in the code; the value was already multiplied by 100 for each.
    for (char c : code) out += c == '%' ? "%" : "";
    return out;
}

// Swaps the point for the decimal unless the text has an 'e', so "1.5" becomes "1,5".
std::string general_text(std::string_view value, char decimal) {
    std::string text = number_text(value);
    if (decimal != '.' && text.find('e') == std::string::npos) {
        for (char& c : text) c = c == '.' ? decimal : c;
    }
    return text;
}
}  // namespace

// Ids not listed give an empty code, which formatted_number draws in the general form.
std::string builtin_number_format(long id) {
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    default: return {};  // General, text, and those drawn in the general form
    }
}

std::string formatted_number(std::string_view value, std::string_view code, char decimal) {
    double number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The value must be a finite number in full; anything else gives an empty string.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) return {};
    if (code.empty() || code == "General" || code == "general") return general_text(value, decimal);
    std::string_view section = section_for(code, number < 0);
    // The second section's pointer lies past the code's start, so own_sign is true only when a
    // negative number takes it. Its code then shows the sign: -5 under "#,##0 ;(#,##0)" draws
    // "(5)".
    bool own_sign = number < 0 && section.data() != code.data();
    std::vector<Piece> pieces = pieces_of(section);
    bool date = false, has_number = false;
    for (const Piece& p : pieces) {
        // Any piece that is neither literal nor number, AM/PM included, makes the section a date
        // or time.
        date = date || (p.kind != Piece::literal && p.kind != Piece::number);
        has_number = has_number || p.kind == Piece::number;
    }
    // Literal text only, or an exponent or fraction code that pieces_of refused, shows the general
    // form.
    if (pieces.empty() || (!date && !has_number)) return general_text(value, decimal);
    if (date) {
        std::string text = date_text(number, pieces);
        // date_text gives nothing outside its serial range.
        return text.empty() ? general_text(value, decimal) : text;
    }
    for (const Piece& p : pieces) {
        // 0.25 under "0%" becomes 25 before drawing.
        for (char c : p.text) number *= p.kind == Piece::number && c == '%' ? 100 : 1;
    }
    std::string out;
    bool drawn = false;
    // Only the first number piece draws the value; a later one adds just its '%' signs.
    for (const Piece& p : pieces) {
        if (p.kind == Piece::literal) out += p.text;
        else if (drawn) out += std::string(static_cast<std::size_t>(std::count(p.text.begin(), p.text.end(), '%')), '%');
        else {
            std::string digits = number_piece(number, p.text, decimal, !own_sign);
            // An empty drawing falls back to the general form; it comes from a to_chars failure or
            // from a zero under a code without a 0, such as "#".
            if (digits.empty()) return general_text(value, decimal);
            out += digits;
            drawn = true;
        }
    }
    return out;
}
