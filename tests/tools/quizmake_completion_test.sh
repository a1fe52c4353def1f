#!/bin/bash
# The bash completion of quizmake, called as bash calls it: COMP_WORDS and
# COMP_CWORD set, the function run, COMPREPLY read.
# Usage: quizmake_completion_test.sh COMPLETION_SCRIPT QUIZMAKE
set -u
script=$1
quizmake=$(realpath "$2")
source "$script" || exit 1
failures=0

# expect "WORDS" "EXPECTED": completes the last word of WORDS (empty after a trailing blank).
expect() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quizmake
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line' gave '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir games
touch SPORTS.CFG SPORTS1.DBF Sweets.cfg games/DEMO.CFG games/QUIZ.CFG notes.txt

# The commands are those the tool lists in its help.
listed=$("$quizmake" --help | sed -n '/^commands:/,/^$/p' | awk 'NF > 1 {print $1}' | sort | tr '\n' ' ')
ours=$(printf '%s\n' $_quizmake_commands | sort | tr '\n' ' ')
if [[ $listed != "$ours" ]]; then
    echo "FAIL: quizmake --help lists '$listed', the completion knows '$ours'"
    failures=$((failures + 1))
fi

# And each command's options are those its help describes.
for command in $listed; do
    described=$("$quizmake" "$command" --help | grep '^  -' | grep -oE '(^  |, )--?[a-z][-a-z]*' | sed 's/^[ ,]*//' | sort | tr '\n' ' ')
    known=$(_quizmake_options "$command" | tr ' ' '\n' | grep -v '^--help$' | grep . | sort | tr '\n' ' ')
    if [[ $described != "$known" ]]; then
        echo "FAIL: quizmake $command --help describes '$described', the completion knows '$known'"
        failures=$((failures + 1))
    fi
done

expect "quizmake " "--help --version check convert delete edit export hof import list new reindex repair set show template"
expect "quizmake e" "edit export"
expect "quizmake re" "reindex repair"
expect "quizmake --v" "--version"
expect "quizmake check " "SPORTS Sweets games/"
expect "quizmake check s" "SPORTS Sweets"
expect "quizmake list --csv sp" "SPORTS"
expect "quizmake check games/" "games/DEMO games/QUIZ"
expect "quizmake check games/q" "games/QUIZ"
expect "quizmake import -" "--allow-duplicates --category --encoding --flashcards --help --sheet --transliterate --wait"
expect "quizmake import --sheet " ""
expect "quizmake import --sheet Questions SPORTS no" "notes.txt"
expect "quizmake template no" "notes.txt"
expect "quizmake template notes.txt " ""
expect "quizmake import --encoding windows-125" "WINDOWS-1250 WINDOWS-1251 WINDOWS-1252 WINDOWS-1253 WINDOWS-1254"
expect "quizmake import --encoding WINDOWS-1252 SPORTS no" "notes.txt"
expect "quizmake import --category " "1 2 3 4 5 6"
expect "quizmake import --category 2 SPORTS no" "notes.txt"
expect "quizmake list SPORTS " "1 2 3 4 5 6"
expect "quizmake delete SPORTS 2 " ""
expect "quizmake delete --w" "--wait"
expect "quizmake export -o no" "notes.txt"
expect "quizmake set SPORTS cat" "CAT1= CAT2= CAT3= CAT4= CAT5= CAT6="
expect "quizmake set SPORTS vdel" "VDELAY1= VDELAY2= VDELAY3= VDELAY4= VDELAY5= VDELAY6="
expect "quizmake set --file no" "notes.txt"
expect "quizmake new -" "--code-page --force --help --wait"
expect "quizmake convert --code-page 8" "850 852 857 861 865 866"
expect "quizmake convert --code-page 852 s" "SPORTS Sweets"
expect "quizmake repair -" "--dry-run --help --set-aside-journal --wait"
expect "quizmake show -" "--help"

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "all completions as expected"
