#!/usr/bin/env bash
# The set-up prompts of the real program in tmux, under the terminal types
# players meet: the cursor shows on the fields (screen and tmux hide it when
# asked for a block cursor the wrong way), an Alt key stays out of the fields,
# a full field's cursor stands past its end, NO_COLOR gives the monochrome
# screen, Ctrl+\ gives the terminal back, and a terminal that cannot place the
# cursor is refused before anything is drawn.
# Usage: prompts_in_tmux.sh PATH/TO/quizwheel PATH/TO/write_game_set
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../../skip.sh"

quiz=$(realpath "$1")
write_game_set=$(realpath "$2")
command -v tmux >/dev/null || skip_missing "tmux"

source "$(dirname "${BASH_SOURCE[0]}")/../../support/tmux_helpers.sh"
tmux_work_start
wait_seconds=30  # the title screen lasts about eight seconds before a key can cut it short
wait_step=0.05
show_pane() { pane; tm display -p -t quiz 'cursor #{cursor_x},#{cursor_y} shown #{cursor_flag}'; }

cursor_at() { test "$(tm display -p -t quiz '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "$1,$2,1"; }
# The message window's interior row (screen row 2) is the text, padded to its 40 columns.
message_is() { pane | sed -n 3p | grep -qF "║$(printf '%-40s' "$1")║"; }
# Alternate screen off, cursor shown, keypad and cursor keys in normal mode.
modes_reset() {
  test "$(tm display -p -t quiz '#{alternate_on},#{cursor_flag},#{keypad_flag},#{keypad_cursor_flag}')" = "0,1,0,0"
}
# An SGR sequence that sets a colour (not the default-colour resets 39 and 49).
no_colour_drawn() { ! pane -e | grep -qE $'\e\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9;]*)?m'; }
colour_drawn() { ! no_colour_drawn; }

"$write_game_set" "$work" QUIZ || { echo "FAIL: could not write the game set"; exit 1; }
tm new-session -d -s quiz -x 80 -y 25 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 PS1='sh> ' sh"
wait_for 'sh>' || { echo "FAIL: no shell prompt in tmux"; exit 1; }

# Plays from the title screen to the sound prompt under one terminal type.
prompts_under() {
  local term=$1 colours=$2 environment=${3:-}
  keys "clear; echo MARK-$term; $environment TERM=$term $quiz QUIZ; echo EXIT=\$?" Enter
  check "$term: number prompt" wait_for "How many players? (1-4):" || return
  # The field follows the prompt at screen column 18 + 1 + 25.
  check "$term: cursor shown on the number field" wait_until cursor_at 44 2
  check "$term: colours ($colours)" "${colours}_drawn"
  keys 1 Enter
  check "$term: name prompt" wait_for "Enter the first player's name:" || return
  check "$term: cursor shown on the name field" wait_until cursor_at 50 2
  keys bob
  check "$term: cursor moves on with the letters" wait_until cursor_at 53 2
  # Alt+A arrives as Esc and a: it must neither end the field nor type an a.
  keys M-a
  keys ert
  check "$term: Alt+A left the field as it was" wait_until message_is " Enter the first player's name: bobert"
  check "$term: a full field's cursor stands past its end" wait_until cursor_at 56 2
  keys Left
  check "$term: Left moves it back onto the last letter" wait_until cursor_at 55 2
  keys Enter
  check "$term: sound prompt, its field empty" wait_until message_is " Would you like the sound on? (Y/N) : "
  check "$term: the name as typed" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qF '║    Bobert '"
  check "$term: cursor on the sound field" wait_until cursor_at 56 2
  # Ctrl+\ (SIGQUIT) ends the game and gives the terminal back.
  keys 'C-\'
  check "$term: Ctrl+\\ ends with the shell's status 131" wait_for "EXIT=131"
  check "$term: the shell's screen is back" wait_for "MARK-$term"
  check "$term: terminal modes reset" modes_reset
}

prompts_under screen-256color colour
prompts_under tmux-256color colour
prompts_under xterm-256color colour
prompts_under screen-256color no_colour NO_COLOR=1

# A terminal that cannot place the cursor: a line saying so, status 1, no screen.
keys "clear; TERM=dumb $quiz QUIZ >$work/out 2>$work/err; echo EXIT-dumb=\$?" Enter
check "TERM=dumb: status 1" wait_for "EXIT-dumb=1"
check "TERM=dumb: the message says what is needed" grep -qx 'quizwheel: TERM "dumb" cannot place the cursor; the game needs a terminal that can.' "$work/err"
check "TERM=dumb: the message is one line" test "$(wc -l <"$work/err")" -eq 1
check "TERM=dumb: nothing drawn, only the banner" bash -c "! grep -q \$'\\e' '$work/out' && grep -q 'Runtime Version' '$work/out'"

report
