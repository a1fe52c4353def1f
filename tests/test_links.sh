#!/bin/sh
# A layer's test program holds nothing of the layers above it: no symbol that
# their libraries define, and no include of their headers in its tests.
# Usage: test_links.sh PROGRAM TESTS "FOLDERS" LIBRARY...
#   TESTS: the folder of the program's tests; FOLDERS: the source folders of
#   the layers above, as an include names them ("game startup").
set -u
program=$1 tests=$2 folders=$3
shift 3
name=$(basename "$program")
held=$(mktemp) || exit 1
trap 'rm -f "$held"' EXIT
# Global code and data a file defines (T, D, B, R); inline and template code
# (W, V, u) is compiled into whoever uses a header, and proves nothing.
defined() { nm -g --defined-only "$1" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }
defined "$program" > "$held"
[ -s "$held" ] || { echo "nm found no symbols in $program"; exit 1; }
status=0
for library in "$@"; do
    [ -s "$library" ] || { echo "no library $library"; status=1; }
    common=$(defined "$library" | comm -12 - "$held")
    if [ -n "$common" ]; then
        echo "$name holds code of $(basename "$library"):"
        echo "$common" | head -5 | c++filt
        status=1
    fi
done
for folder in $folders; do
    if grep -rn "#include \"$folder/" "$tests"; then
        echo "$name's tests include headers of $folder/"
        status=1
    fi
done
exit $status
