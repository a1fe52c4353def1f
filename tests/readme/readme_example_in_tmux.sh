#!/usr/bin/env bash
# Runs the README's worked example as written: the commands of the first code
# block under "## Writing your own game" ("$ " taken off; other lines, the
# here-document, as they stand), in a fresh home with the built programs on
# PATH, stopping at the first command that fails. Its last command starts the
# game in tmux, which must show the example's title and then one of its questions.
# Usage: readme_example_in_tmux.sh README.md PATH/TO/quizwheel PATH/TO/quizmake
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../skip.sh"

readme=$(realpath "$1")
quizwheel=$(realpath "$2")
quizmake=$(realpath "$3")
command -v tmux >/dev/null || skip_missing "tmux"

source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_helpers.sh"
tmux_work_start
wait_seconds=30

awk '/^## Writing your own game/ { section = 1; next }
     section && /^```/ { if (block) exit; block = 1; next }
     block { sub(/^\$ /, ""); print }' "$readme" >"$work/example.sh"
step "the example is found in the README" grep -q '^quizmake check ' "$work/example.sh"
step "the example ends by starting the game" bash -c "tail -1 '$work/example.sh' | grep -q '^quizwheel '"

# Both programs on PATH under their own names, as installed.
mkdir -p "$work/bin" "$work/home"
ln -s "$quizwheel" "$work/bin/quizwheel"
ln -s "$quizmake" "$work/bin/quizmake"

tm new-session -d -s quiz -x 80 -y 25 -c "$work/home" \
  "env -i PATH=$work/bin:/usr/bin:/bin HOME=$work/home LANG=C.UTF-8 TERM=screen-256color PS1='sh> ' sh"
step "shell prompt in tmux" wait_for 'sh>'
tm send-keys -t quiz "bash -e $work/example.sh; echo EXIT=\$?" Enter

step "the game shows the example's title" wait_for "Sports questions for everyone"
step "player set-up" wait_for "How many players? (1-4):"
tm send-keys -t quiz 1 Enter
step "name prompt" wait_for "Enter the first player's name:"
tm send-keys -t quiz ann Enter
step "sound prompt" wait_for "Would you like the sound on? (Y/N) :"
tm send-keys -t quiz n Enter
step "turn prompt" wait_for " Your turn, Ann.  Press any key."
tm send-keys -t quiz x
step "spinner" wait_for " Press any key to stop the spinner."
tm send-keys -t quiz Space
step "a question to answer" wait_for "Ann, select answer A, B, C, or D."
# Whichever category the spinner chose has questions from the example's CSV.
grep -oE '^[A-Z][a-z ]+,[^,]+\?' "$work/example.sh" | cut -d, -f2 | cut -c1-25 >"$work/questions"
check "the example has twelve questions" test "$(wc -l <"$work/questions")" -eq 12
check "the question is one of the example's" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qFf '$work/questions'"
tm send-keys -t quiz C-c
check "the game ended by Ctrl-C" wait_for "EXIT=130"
report
