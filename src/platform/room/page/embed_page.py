"""Writes a page as a C++ function returning its bytes, so the program serves
it from memory: embed_page.py PAGE OUTPUT FUNCTION."""
import sys

page, output, function = sys.argv[1:4]
data = open(page, "rb").read()
body = ",".join(str(b - 256 if b > 127 else b) for b in data)
with open(output, "w") as out:
    out.write('#include <string_view>\nnamespace room {\n')
    out.write(f"static const char page_bytes[] = {{{body}}};\n")
    out.write(f"std::string_view {function}() {{ return {{page_bytes, sizeof page_bytes}}; }}\n")
    out.write("}  // namespace room\n")
