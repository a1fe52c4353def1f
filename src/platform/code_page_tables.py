#!/usr/bin/env python3
"""Makes the tables of the DOS code pages a game set may be written in.

For each page: the Unicode character of every byte, its UTF-8, its ASCII
stand-in, whether it is a letter and the byte of its capital; for every page
together: the capitals of all their letters and the nearest plain letters of
each. Python's codecs give the pages and unicodedata the letters, so the
tables follow the standard mappings rather than hand copies. Fails when a byte
has no stand-in, so a page added here is noticed at build time.

usage: code_page_tables.py OUTPUT.inc
"""
import sys
import unicodedata

# The pages in the order of their index (0 is code page 437, the program's own),
# with the dBASE language-driver byte that names each and what authors see.
PAGES = [
    (437, 0x01, "United States", "English, German, Spanish, Swedish, Finnish"),
    (850, 0x02, "Western European",
     "English, French, German, Spanish, Italian, Portuguese, Dutch, Danish, Norwegian, Swedish, Finnish, Icelandic"),
    (852, 0x64, "Central European",
     "Polish, Czech, Slovak, Hungarian, Slovenian, Croatian, Romanian, Albanian"),
    (866, 0x65, "Cyrillic", "Russian, Bulgarian"),
    (737, 0x6A, "Greek", "Greek"),
    (857, 0x6B, "Turkish", "Turkish"),
    (865, 0x66, "Nordic", "Danish, Norwegian"),
    (861, 0x67, "Icelandic", "Icelandic"),
]

# A text screen shows the control bytes 0x00-0x1F and 0x7F as pictures, in
# every page; 0x00 shows blank.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = "⌂"

# Code page 437's stand-ins where only ASCII can be shown, picked by hand: a
# letter without its accent, box lines as + - |, blocks as #, shades as : % #,
# the sun (the won-category mark) as *, and for the rest a character of a like
# shape. Never '?', which would read as an error; ¿ is one. The other pages
# show a character 437 also holds as 437 does.
ASCII_437_CONTROLS = " oo****o#o#oo***><|!PS-|^v><L-^v"  # 0x00..0x1F
ASCII_437_HOUSE = "^"
ASCII_437_UPPER_HALF = (  # 0x80..0xFF, a row of 16 a line
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    ":%#|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><()/~o..vn2# ")

# Letters with no plain letters in their decomposition. Capitals of two
# letters are written as in a name ("Ae", "Zh"). Russian follows the common
# English romanisation (BGN/PCGN without its diacritics: я ya, ё yo, й y,
# х kh); the signs are its apostrophes. Greek follows ELOT 743 (θ th, χ ch,
# ψ ps, η i, υ y).
LATIN = {
    "æ": "ae", "Æ": "Ae", "œ": "oe", "Œ": "Oe", "ß": "ss", "þ": "th", "Þ": "Th",
    "ð": "d", "Ð": "D", "ł": "l", "Ł": "L", "đ": "d", "Đ": "D", "ø": "o", "Ø": "O",
    "ẞ": "SS", "ŀ": "l", "Ŀ": "L", "ı": "i", "ƒ": "f", "ĸ": "q", "ħ": "h", "Ħ": "H",
    "ŧ": "t", "Ŧ": "T", "ŋ": "ng", "Ŋ": "Ng",
}
RUSSIAN = (
    "а a б b в v г g д d е e ё yo ж zh з z и i й y к k л l м m н n о o п p р r "
    "с s т t у u ф f х kh ц ts ч ch ш sh щ shch ъ \" ы y ь ' э e ю yu я ya "
    "є ye ї yi ў u і i ґ g ђ dj ј j љ lj њ nj ћ c џ dz ѓ g ќ k ѕ dz"
)
GREEK = (
    "α a β v γ g δ d ε e ζ z η i θ th ι i κ k λ l μ m ν n ξ x ο o π p ρ r σ s ς s "
    "τ t υ y φ f χ ch ψ ps ω o"
)

# Stand-ins of the signs the other pages hold that 437 does not.
ASCII_SIGNS = {
    "×": "x", "®": "R", "©": "C", "¤": "o", "¾": "/", "¹": "1", "³": "3", "´": "'",
    "¸": ",", "¨": '"', "¦": "|", "¯": "-", "\u00ad": "-", "‗": "_", "˝": '"', "˛": ",",
    "ˇ": "v", "˘": "u", "˙": ".", "№": "N", "€": "E", "·": ".",
}


# Letters a text for a set may hold beyond its page: Latin, Greek and Cyrillic.
TRANSLITERATED = {chr(c) for first, last in ((0xC0, 0x24F), (0x370, 0x3FF), (0x400, 0x45F), (0x490, 0x491),
                                           (0x1E00, 0x1EFF)) for c in range(first, last + 1)}


def pairs(text):
    words = text.split(" ")
    return {words[i]: words[i + 1] for i in range(0, len(words), 2)}


def with_capitals(table):
    out = dict(table)
    for small, latin in table.items():
        out.setdefault(small.upper(), latin[:1].upper() + latin[1:])
    return out


TRANSLITERATIONS = dict(LATIN)
TRANSLITERATIONS.update(with_capitals(pairs(RUSSIAN)))
TRANSLITERATIONS.update(with_capitals(pairs(GREEK)))


# Cased letters only: the modifier letters (the caron ˇ, the superscript ⁿ)
# and the ordinals ª º are signs in a name or an answer.
def is_letter(c):
    return c is not None and unicodedata.category(c) in ("Lu", "Ll", "Lt")


def is_plain_letter(c):
    return c.isascii() and c.isalpha()


def decomposed_base(c):
    """The character a letter is made of without its marks (Ё -> Е, é -> e)."""
    base = unicodedata.normalize("NFKD", c)
    base = "".join(x for x in base if not unicodedata.combining(x))
    return base if base and base != c else None


def transliteration(c):
    if is_plain_letter(c) or not is_letter(c):
        return None
    if c in TRANSLITERATIONS:
        return TRANSLITERATIONS[c]
    base = decomposed_base(c)
    if base is None:
        return None
    if all(is_plain_letter(x) for x in base):
        return base
    if len(base) == 1:
        return transliteration(base)
    return None


def page_chars(number):
    """The 256 characters of a page as shown; None for a byte with no character."""
    chars = list(CONTROL_GLYPHS) + [chr(b) for b in range(0x20, 0x7F)] + [HOUSE]
    for b in range(0x80, 0x100):
        try:
            chars.append(bytes([b]).decode(f"cp{number}"))
        except UnicodeDecodeError:
            chars.append(None)
    chars[0xFF] = " "  # the no-break space shows blank
    return chars


CP437 = page_chars(437)
ASCII_437 = ASCII_437_CONTROLS + "".join(chr(b) for b in range(0x20, 0x7F)) + ASCII_437_HOUSE + ASCII_437_UPPER_HALF
STAND_IN_437 = {}
for b in list(range(0x80, 0x100)) + list(range(0x01, 0x20)):
    STAND_IN_437.setdefault(CP437[b], ASCII_437[b])


def ascii_stand_in(c):
    if c is None:
        return " "
    if c.isascii():
        return c
    if c in STAND_IN_437:
        return STAND_IN_437[c]
    if c in ASCII_SIGNS:
        return ASCII_SIGNS[c]
    base = decomposed_base(c)
    if base and base[0].isascii():
        return base[0]
    if base and len(base) == 1:
        return ascii_stand_in(base)
    latin = transliteration(c)
    if latin:
        return latin[0]
    raise SystemExit(f"no ASCII stand-in for {c!r} (U+{ord(c):04X})")


def single_upper(c):
    u = c.upper()
    return u if len(u) == 1 and u != c else None


# Turkish writes the capital of i with its dot and that of the dotless i without.
TURKISH_CAPITALS = {"i": "\u0130", "\u0131": "I"}
TONOS = ("\u0301", "\u0344")  # the acute (tonos) and the diaeresis with it


def greek_upper(c):
    """Greek capitals are written without the tonos: ά -> Α, ΐ -> Ϊ, Ά -> Α."""
    u = unicodedata.normalize("NFD", c.upper())
    u = unicodedata.normalize("NFC", "".join(x for x in u if x not in TONOS))
    return u if len(u) == 1 and u != c else None


def page_upper(number, c):
    """A letter's capital as the page's language writes it."""
    if number == 857 and c in TURKISH_CAPITALS:
        return TURKISH_CAPITALS[c]
    if number == 737:
        return greek_upper(c)
    return single_upper(c)


def page_entries(number):
    chars = page_chars(number)
    byte_of = {c: b for b, c in enumerate(chars) if c is not None and b >= 0x20 and b not in (0x7F, 0xFF)}
    rows = []
    for b, c in enumerate(chars):
        letter = b >= 0x20 and b != 0x7F and is_letter(c)
        upper = page_upper(number, c) if letter else None
        rows.append({
            "char": ord(c) if c is not None else 0x20,
            "ascii": ascii_stand_in(c if b >= 0x20 else None) if b >= 0x80 else None,
            "letter": letter,
            "upper": byte_of.get(upper, b) if upper else b,
            "older_upper": byte_of.get(single_upper(c), b) if letter and single_upper(c) else b,
        })
    if number == 437:  # the hand-picked stand-ins, the controls' among them
        for b, row in enumerate(rows):
            row["ascii"] = ASCII_437[b]
    else:
        for b in range(0x80):
            rows[b]["ascii"] = ASCII_437[b]
    return rows, byte_of


def c_string(text):
    out = '"'
    for ch in text.encode("utf-8"):
        if ch in (0x22, 0x5C):
            out += "\\" + chr(ch)
        elif 0x20 <= ch < 0x7F:
            out += chr(ch)
        else:
            out += f"\\x{ch:02x}"
    return out + '"'


def c_char(c):
    return "'\\''" if c == "'" else "'\\\\'" if c == "\\" else f"'{c}'"


def write_page(out, number, rows, byte_of):
    out.append(f"    {{  // code page {number}")
    out.append("        {" + ", ".join(f"U'\\x{r['char']:x}'" for r in rows) + "},")
    out.append("        {" + ", ".join(c_string(chr(r["char"])) for r in rows) + "},")
    out.append("        {" + ", ".join(c_char(r["ascii"]) for r in rows) + "},")
    out.append("        {" + ", ".join(str(r["upper"]) for r in rows) + "},")
    out.append("        {" + ", ".join(str(r["older_upper"]) for r in rows) + "},")
    out.append("        {" + ", ".join("true" if r["letter"] else "false" for r in rows) + "},")
    by_char = sorted((ord(c), b) for c, b in byte_of.items() if b >= 0x80)
    out.append("        {" + ", ".join(f"{{U'\\x{c:x}', {b}}}" for c, b in by_char) + "},")
    out.append(f"        {len(by_char)},")
    out.append("    },")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = ["// Made by code_page_tables.py at build time; do not edit.", ""]
    out.append("constexpr CodePage pages[code_page_count] = {")
    for number, driver, name, languages in PAGES:
        out.append(f"    {{{number}, 0x{driver:02X}, {c_string(name)}, {c_string(languages)}}},")
    out.append("};")
    out.append("")
    letters = set()
    out.append("constexpr PageTable page_tables[code_page_count] = {")
    for number, _, _, _ in PAGES:
        rows, byte_of = page_entries(number)
        letters.update(chr(r["char"]) for r in rows if r["letter"])
        write_page(out, number, rows, byte_of)
    out.append("};")
    out.append("")
    capitals = sorted((ord(c), ord(u)) for c in letters if (u := single_upper(c)))
    out.append("constexpr CharPair capitals[] = {")
    out.append("    " + ", ".join(f"{{U'\\x{c:x}', U'\\x{u:x}'}}" for c, u in capitals))
    out.append("};")
    out.append("")
    latin = sorted((ord(c), t) for c in letters | TRANSLITERATED if (t := transliteration(c)))
    out.append("constexpr Transliteration transliterations[] = {")
    for c, t in latin:
        out.append(f"    {{U'\\x{c:x}', {c_string(t)}}},")
    out.append("};")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
