#!/usr/bin/env bash
# A game set written in code page 866 played by the real program in tmux. In a
# UTF-8 locale its Russian title, labels, question and answers show as
# Cyrillic, and a name typed in Cyrillic is taken, shown as typed and stored
# upper-cased as the set's bytes. Under LANG=C the same set shows the letters'
# ASCII stand-ins, that name among the champions too, and plays to its end.
# Usage: code_page_in_tmux.sh PATH/TO/quizwheel PATH/TO/write_game_set
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../../skip.sh"

quiz=$(realpath "$1")
write_game_set=$(realpath "$2")
for tool in tmux /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip_missing "$tool"
done

source "$(dirname "${BASH_SOURCE[0]}")/../../support/tmux_helpers.sh"
tmux_work_start
wait_seconds=30  # the title screen lasts about eight seconds before a key can cut it short
wait_step=0.05

"$write_game_set" "$work" QUIZ --russian || { echo "FAIL: could not write the game set"; exit 1; }

tm new-session -d -s quiz -x 80 -y 25 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=screen-256color PS1='sh> ' sh"
step "shell prompt in tmux" wait_for 'sh>'

# From the spinner to a right answer. The fixture's question n of category c,
# "<question> c.n <line> 1", has the answer "ABCD"[(c + n) % 4].
# Usage: right_answer QUESTION ANSWER PLAYER: the words as the screen shows them.
right_answer() {
  step "spinner prompt" wait_for " Press any key to stop the spinner."
  keys Space
  step "answer prompt" wait_for "$3, select answer A, B, C, or D."
  local id
  id=$(pane | grep -o "$1 [1-6]\.[1-3]" | head -1 | grep -o '[1-6]\.[1-3]')
  step "question read from the screen ($id)" test -n "$id"
  local letters=ABCD
  answer=${letters:$(((${id:0:1} + ${id:2:1}) % 4)):1}
  check "all four answers shown" shows "D. $2 ${id}D"
  keys "$(echo "$answer" | tr A-D a-d)"
  step "the answer is judged correct" wait_for "Correct.  You have won"
  points=$(pane | grep -o 'You have won [0-9]* points' | grep -o '[0-9]*')
}

# F3 at the turn prompt, confirmed; the winner's screen.
quit_game() {
  step "the same player plays on" wait_for " Your turn, $1.  Press any key."
  keys F3
  step "quit prompt" wait_for "Would you like to quit now? (Y/N) :"
  keys y Enter
  step "winner announced" wait_for "THE WINNER IS"
}

champion() { printf '%2d.  %s%10d    %6d    %6d    %6d' "$@"; }

# ---- In a UTF-8 locale: the set's letters as they are.
keys "clear; $quiz QUIZ; echo EXIT=\$?" Enter
step "the title in Cyrillic" wait_for "Викторина знатоков"
check "the game's name sparkles in Cyrillic" wait_for "ЗНАТОКИ"
step "number prompt" wait_for "How many players? (1-4):"
keys 1 Enter
step "name prompt" wait_for "Enter the first player's name:"
keys -l "женя"
check "the field shows the Cyrillic name as typed" wait_for "Enter the first player's name: женя"
keys Enter
step "sound prompt" wait_for "Would you like the sound on? (Y/N) :"
keys n Enter
step "turn prompt with the name, its first letter a capital" wait_for " Your turn, Женя.  Press any key."
check "the name in the players window" shows "║    Женя "
check "the spinner's labels in Cyrillic" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qF 'ИСКУССТВО'"
keys x
right_answer Вопрос Ответ Женя
check "the question's line in Cyrillic" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qE '║ Вопрос [1-6]\.[1-3] строка 3 '"
quit_game Женя
check "the winner upper-cased in the set's page" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qE '║ +ЖЕНЯ +║'"
keys Space
step "champions listed" wait_for "THE ALL-TIME CHAMPIONS:"
check "the new champion by name" wait_for "$(champion 2 'ЖЕНЯ  ' "$points" 1 1 100)"
keys Space
step "exit status 0" wait_for "EXIT=0"

check "the hall of fame holds the name as code page 866's bytes" /usr/bin/python3 - "$work/QUIZ.HOF" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
count = int.from_bytes(data[4:8], "little")
header = int.from_bytes(data[8:10], "little")
length = int.from_bytes(data[10:12], "little")
names = [data[header + r * length + 1:header + r * length + 7] for r in range(count)]  # NAME is the first field, 6 wide
want = [b"ANN   ", b"ZED   ", "ЖЕНЯ  ".encode("cp866")]
if data[29] != 0x65 or names != want:
    print("driver 0x%02X, names %r, expected 0x65, %r" % (data[29], names, want))
    sys.exit(1)
PY

# ---- Under LANG=C: the stand-ins, nothing outside ASCII.
keys "clear; LANG=C $quiz QUIZ; echo EXIT=\$?" Enter
step "the title's stand-ins" wait_for "Viktorina znatokov"
step "number prompt" wait_for "How many players? (1-4):"
keys 1 Enter
step "name prompt" wait_for "Enter the first player's name:"
keys bob Enter
step "sound prompt" wait_for "Would you like the sound on? (Y/N) :"
keys n Enter
step "turn prompt" wait_for " Your turn, Bob.  Press any key."
check "the labels' stand-ins" shows "ISKUSSTVO"
keys x
right_answer Vopros Otvet Bob
check "only ASCII on the screen" bash -c "! tmux -S '$socket' capture-pane -p -t quiz | LC_ALL=C grep -q '[^ -~]'"
quit_game Bob
keys Space
step "champions listed" wait_for "THE ALL-TIME CHAMPIONS:"
check "the Cyrillic champion by the stand-ins of the name" shows "ZENY  "
keys Space
step "exit status 0" wait_for "EXIT=0"

report
