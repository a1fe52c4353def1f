#!/usr/bin/env bash
# shellcheck disable=SC2154  # expect and expect_n set the texts' variables by name
# The game in its players' language, played by the real program in tmux: for
# each row of the table below, LANGUAGE names a language and the set's tables
# name a code page. One player sets up, spins, answers and quits; every text
# of the game's met on the way is the catalog's (read from the compiled
# catalog by Python's gettext, not copied here), and none of the English
# shows. A Polish game on a set in code page 437, which lacks Polish letters,
# is English. The yes and no keys are the language's own letters; in the
# Russian game the letter a Russian layout puts on the A key answers A, and
# in the Greek game the Greek layout's letters answer.
# Usage: languages_in_tmux.sh PATH/TO/quizwheel PATH/TO/write_game_set PATH/TO/locale
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../../skip.sh"

quiz=$(realpath "$1")
write_game_set=$(realpath "$2")
locale=$(realpath "$3")
for tool in tmux /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip_missing "$tool"
done

# shellcheck source=tests/support/tmux_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/tmux_helpers.sh"
tmux_work_start
# shellcheck disable=SC2034  # the helpers' settings
wait_seconds=20  # the title screen's sparkles and logo take about eight seconds
# shellcheck disable=SC2034
wait_step=0.05

# LANGUAGE, the set's code page, the catalog the texts come from (- for
# English), the letters typed for the answers A to D, and which answer is
# typed: the right one, a wrong one, or A.
languages=(
  "pl 852 pl abcd right"
  "ru 866 ru фисв A"
  "el 737 el αβψδ wrong"
  "tr 857 tr abcd right"
  "de 850 de abcd wrong"
  "pl 437 - abcd right"
)

# The catalog's form of a text, English where it has none: t TEXT, or
# t TEXT PLURAL COUNT, or t -c CONTEXT TEXT.
t() {
  /usr/bin/python3 - "$catalog" "$@" <<'PY'
import gettext, sys
catalog, args = sys.argv[1], sys.argv[2:]
texts = gettext.GNUTranslations(open(catalog, "rb")) if catalog else gettext.NullTranslations()
if args[0] == "-c":
    text = texts.pgettext(args[1], args[2])
elif len(args) == 3:
    text = texts.ngettext(args[0], args[1], int(args[2]))
else:
    text = texts.gettext(args[0])
sys.stdout.write(text)
PY
}

# A text's catalog form with its values filled in, remembered with its
# English (filled alike) so that the end can look for the English.
# Usage: expect VARIABLE 'TEXT' [VALUE...]; for a plural: expect_n VARIABLE 'TEXT' COUNT
expect() {
  local _variable=$1 _text=$2 _format
  shift 2
  _format=$(t "$_text") || { check "the catalog's form of: $_text" false; return 1; }
  fill "$_variable" "$_text" "$_format" "$@"
}
expect_n() {
  local _format
  _format=$(t "$2" "$2" "$3") || { check "the catalog's form of: $2 ($3)" false; return 1; }
  fill "$1" "$2" "$_format" "$3"
}
fill() {  # fill VARIABLE ENGLISH FORMAT VALUE...
  local _variable=$1 _english=$2 _format=$3 _shown
  shift 3
  # shellcheck disable=SC2059  # the texts are the formats
  english+=("$(printf -- "$_english" "$@")")
  # shellcheck disable=SC2059
  _shown=$(printf -- "$_format" "$@")
  translated+=("$_shown")
  printf -v "$_variable" '%s' "$_shown"
}

# Sets points to the number after the text on the screen.
points_after() {
  local row
  row=$(pane | grep -F -- "$1") || return
  points=$(echo "${row#*"$1"}" | grep -o '[0-9][0-9]*' | head -1)
  test -n "$points"
}
bottom_row_shows() { pane | sed -n 25p | grep -qF -- "$1"; }

# Keeps the screen for the check, at the end, that no English text showed.
snap() { pane >>"$screens"; }

# One game: set-up, a spin, an answer, F3 and yes, the winner, the champions.
play_in() {
  local language=$1 page=$2 letters=$4 pick=$5
  catalog=
  [ "$3" = - ] || catalog="$locale/$3/LC_MESSAGES/quizwheel.mo"
  local game="$language on $page:"
  english=()
  translated=()
  screens="$work/screens-$language-$page"
  local dir="$work/$language-$page"
  mkdir -p "$dir"
  "$write_game_set" "$dir" QUIZ --page "$page" || { check "$game the game set written" false; return; }

  # The language's own letters for yes and no: yes typed as a capital, no
  # in lower case; the field shows capitals.
  local yes_no yes no
  yes_no=$(t -c "yes and no keys" YN)
  yes=${yes_no:0:1}
  no=${yes_no:1:1}

  keys "clear; cd $dir; LANGUAGE=$language $quiz QUIZ; echo EXIT=\$?" Enter
  # A key cuts the title screen's last wait short; the set-up drops it.
  keys x
  expect players "How many players? (1-4): "
  check "$game number prompt" wait_for "$players" || return
  snap
  keys 1 Enter
  expect name "Enter the first player's name: "
  check "$game name prompt" wait_for "$name" || return
  keys bob Enter
  expect sound "Would you like the sound on? (Y/N) : "
  check "$game sound prompt" wait_for "$sound" || return
  snap
  keys -l "$(/usr/bin/python3 -c 'import sys; print(sys.argv[1].lower())' "$no")"
  check "$game the field takes the language's no ($no)" wait_for "$sound$no"
  keys Enter

  expect turn " Your turn, %s.  Press any key." Bob
  check "$game turn prompt" wait_for "$turn" || return
  local title window
  for window in COUNTER QUESTIONS ANSWERS PLAYERS SPINNER; do
    expect title "$window"
    check "$game the window $window titled $title" shows "$title"
  done
  expect quit_hint "F3 - QUIT"
  check "$game F3's hint on the bottom row: $quit_hint" bottom_row_shows "$quit_hint"
  snap
  keys x
  expect spin " Press any key to stop the spinner."
  check "$game spinner prompt" wait_for "$spin" || return
  snap
  keys Space
  expect select "%s, select answer A, B, C, or D." Bob
  check "$game answer prompt" wait_for "$select" || return
  snap

  # The fixture's question n of category c has the answer "ABCD"[(c + n) % 4].
  local id right typed abcd=ABCD
  id=$(pane | grep -o 'Question [1-6]\.[1-3] line 1' | head -1 | grep -o '[1-6]\.[1-3]')
  check "$game question read from the screen ($id)" test -n "$id" || return
  right=$(((${id:0:1} + ${id:2:1}) % 4))
  case $pick in
    right) typed=$right ;;
    wrong) typed=$(((right + 1) % 4)) ;;
    A) typed=0 ;;
  esac
  keys -l "${letters:$typed:1}"
  local points=0
  if [ "$typed" -eq "$right" ]; then
    expect correct "Correct.  "
    check "$game the answer is judged right" wait_for "$correct" || return
    check "$game the points after it" wait_until points_after "$correct" || return
    expect_n won "You have won %d points." "$points"
    check "$game the points won ($points)" shows "$correct$won"
  else
    expect wrong "Sorry, wrong answer.  "
    expect any_key "Press any key."
    check "$game the answer is judged wrong" wait_for "$wrong$any_key" || return
  fi
  local answer=${abcd:$typed:1}
  check "$game the letter typed (${letters:$typed:1}) answered $answer" shows "*$answer."
  snap
  [ "$typed" -eq "$right" ] || keys Space

  check "$game the turn prompt again" wait_for "$turn" || return
  keys F3
  expect quit "Would you like to quit now? (Y/N) : "
  check "$game quit prompt" wait_for "$quit" || return
  snap
  keys -l "$yes"
  check "$game the field takes the language's yes ($yes)" wait_for "$quit$yes"
  keys Enter
  expect winner "THE WINNER IS"
  check "$game the winner" wait_for "$winner" || return
  expect_n with "WITH %d POINTS" "$points"
  check "$game the winner's points" shows "$with"
  snap
  keys Space
  expect champions "THE ALL-TIME CHAMPIONS:"
  check "$game the champions" wait_for "$champions" || return
  expect heads "Player    Total    Questions   Number    Percent"
  check "$game the champions' heads" shows "$heads"
  expect heads "Name      Points   Answered    Correct   Correct"
  check "$game the champions' heads' second line" shows "$heads"
  snap
  keys Space
  check "$game exit status 0" wait_for "EXIT=0" || return

  # English shows where the catalog's form is English, and nowhere else.
  local i
  for i in "${!english[@]}"; do
    [ "${english[$i]}" = "${translated[$i]}" ] && continue
    # shellcheck disable=SC2016  # the values are the arguments
    check "$game English nowhere: ${english[$i]}" bash -c '! grep -qF -- "$1" "$2"' - "${english[$i]}" "$screens"
  done
  return 0  # the game has ended
}

# Each game in a tmux server of its own, all at once: a game spends most of
# its time waiting on its own clock. Their lines are shown in order at the end.
trap 'for s in "$work"/tmux-*.sock; do tmux -S "$s" kill-server 2>/dev/null; done; tmux_work_end' EXIT
n=0
for row in "${languages[@]}"; do
  n=$((n + 1))
  (
    socket="$work/tmux-$n.sock"
    tm new-session -d -s quiz -x 80 -y 25 -c "$work" \
      "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=screen-256color PS1='sh> ' sh"
    step "shell prompt in tmux" wait_for 'sh>'
    # shellcheck disable=SC2086  # a row is its words
    play_in $row
    echo "$passes $failures" >"$work/count-$n"
  ) >"$work/out-$n" 2>&1 &
done
wait
for ((i = 1; i <= n; i++)); do
  cat "$work/out-$i"
  read -r p f <"$work/count-$i" 2>/dev/null || { p=0 f=1; echo "FAIL: game $i ended early"; }
  passes=$((passes + p))
  failures=$((failures + f))
done
report
