#!/bin/bash
# quizmake's manual and its command table agree: every command the tool lists
# has its line in the synopsis and its entry under COMMANDS, and every option
# a command's --help describes is in the manual.
# Usage: quizmake_manual_test.sh MANUAL QUIZMAKE
set -u
manual=$1
quizmake=$2
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

commands=$("$quizmake" --help | sed -n '/^commands:/,/^$/p' | awk 'NF > 1 {print $1}')
[[ -n $commands ]] || fail "quizmake --help lists no commands"
for command in $commands; do
    grep -qx "\.B quizmake $command" "$manual" || fail "the synopsis has no line for $command"
    grep -A1 -x '\.TP' "$manual" | grep -qx "\.B $command" || fail "COMMANDS has no entry for $command"
    for option in $("$quizmake" "$command" --help | grep '^  -' | grep -oE '(^  |, )--?[a-z][-a-z]*' | sed 's/^[ ,]*//'); do
        grep -qF -- "${option//-/\\-}" "$manual" || fail "quizmake $command --help describes $option; the manual does not"
    done
done

if [[ $failures -gt 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "the manual knows every command and option"
