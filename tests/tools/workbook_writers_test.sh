#!/bin/bash
# quizmake's workbooks and a real spreadsheet program's: LibreOffice opens the
# templates quizmake writes and reads back their texts as written, and the
# .xlsx and .ods files LibreOffice writes from a CSV file import as that CSV
# file does. Without LibreOffice the templates are checked with Python's zip
# and XML readers instead.
# Usage: workbook_writers_test.sh QUIZMAKE (SOFFICE names another LibreOffice program)
set -u
quizmake=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

for kind in csv xlsx ods; do
    "$quizmake" template "template.$kind" 2>/dev/null || fail "quizmake template template.$kind"
done

# The texts of a CSV file's rows, one line each, as Python's csv module reads them.
rows_of() {
    python3 -c 'import csv, sys; [print(repr(row)) for row in csv.reader(open(sys.argv[1], newline="", encoding="utf-8"))]' "$1"
}

if ! command -v "${SOFFICE:-soffice}" >/dev/null; then
    python3 - template.xlsx template.ods <<'PY' || fail "the templates as zip and XML"
import sys, zipfile, xml.dom.minidom
for name in sys.argv[1:]:
    with zipfile.ZipFile(name) as z:
        assert z.testzip() is None, name
        if name.endswith(".ods"):
            first = z.infolist()[0]
            assert first.filename == "mimetype" and first.compress_type == zipfile.ZIP_STORED, name
        for part in z.namelist():
            if part.endswith((".xml", ".rels")):
                xml.dom.minidom.parseString(z.read(part))
PY
    echo "LibreOffice (soffice) is not installed: the templates checked with Python alone"
    [[ $failures -eq 0 ]] && exit 0 || exit 1
fi

# A profile of its own, so no LibreOffice the user runs is disturbed or waited for.
office() {
    "${SOFFICE:-soffice}" "-env:UserInstallation=file://$work/profile" --headless "$@" >>office.log 2>&1
}
csv_filter='csv:Text - txt - csv (StarCalc):44,34,76'
for kind in xlsx ods; do
    mkdir -p "back_$kind"
    office --convert-to "$csv_filter" --outdir "back_$kind" "template.$kind"
    if [[ "$(rows_of "back_$kind/template.csv")" != "$(rows_of template.csv)" ]]; then
        fail "LibreOffice reads template.$kind otherwise than template.csv"
    fi
done

# Quotes, a separator and a line break inside fields, letters beyond ASCII and a category name.
printf '%s\r\n' 'category,question,a,b,c,d,correct' \
    '1,"Which word, of these four, is a verb?",Table,Run,Blue,Soft,B' \
    '2,"Which is spelt' 'the French way?",Café,Cafe,Kafe,Caff,a' \
    '3,"Who said ""Eureka""?",Archimedes,Euclid,Plato,Zeno,A' \
    '4,How many legs has a spider?,8,6,10,12,A' >questions.csv
# Read as UTF-8 (76), fields separated by commas (44) and quoted with double quotes (34).
office --infilter=CSV:44,34,76 --convert-to xlsx questions.csv
office --infilter=CSV:44,34,76 --convert-to ods questions.csv
"$quizmake" new CSV 2>/dev/null && "$quizmake" import CSV questions.csv 2>/dev/null || fail "the CSV file imports"
for kind in xlsx ods; do
    base=$(echo "$kind" | tr a-z A-Z)
    "$quizmake" new "$base" 2>/dev/null
    if ! "$quizmake" import "$base" "questions.$kind" 2>"import_$kind.log"; then
        fail "LibreOffice's questions.$kind does not import: $(cat "import_$kind.log")"
    elif [[ "$("$quizmake" export "$base")" != "$("$quizmake" export CSV)" ]]; then
        fail "LibreOffice's questions.$kind imports otherwise than questions.csv"
    fi
done

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "LibreOffice opens quizmake's templates, and its workbooks import as the CSV file does"
