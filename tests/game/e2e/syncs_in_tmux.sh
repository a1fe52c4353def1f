#!/usr/bin/env bash
# Counts the file syncs of the real program's end of a game: one short game
# in tmux (one player answers the spun question right and quits), run under
# strace, which records every sync call and every write to the terminal. The
# champions screen is the first write to the terminal that holds "CHAMPIONS";
# between the quit prompt and it comes the log's one sync (the results made
# durable); the log's folder is synced at the start, where start-up makes the
# log (a set at rest has none), whatever comes after. The game is played twice on the same set: the first game may
# also make the set's files that changes need, the second is a game as every
# later one is, and leaves no log.
# Usage: syncs_in_tmux.sh PATH/TO/quiz PATH/TO/write_game_set
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../../skip.sh"

quiz=$(realpath "$1")
write_game_set=$(realpath "$2")
for tool in tmux strace; do
  command -v "$tool" >/dev/null || skip_missing "$tool"
done
strace -f -o /dev/null true 2>/dev/null || { echo "strace may not trace here (ptrace is not permitted): skipped"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/../../support/tmux_helpers.sh"
tmux_work_start
wait_seconds=30
wait_step=0.05

"$write_game_set" "$work" QUIZ || { echo "FAIL: could not write the game set"; exit 1; }
# LeakSanitizer cannot run under ptrace: a sanitizer build's leaks are looked
# for by every other test, not under strace.
tm new-session -d -s quiz -x 80 -y 25 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=screen-256color PS1='sh> ' ASAN_OPTIONS=detect_leaks=0 sh"
step "shell prompt in tmux" wait_for 'sh>'

syncs='fsync,fdatasync,msync,sync_file_range'

# One game under strace, its record in $work/trace.N.
play() {
  local n=$1
  keys "clear; strace -f -qq -y -s 65536 -e trace=$syncs,write -o $work/trace.$n $quiz QUIZ; echo EXIT$n=\$?" Enter
  step "game $n: the player set-up" wait_for "How many players? (1-4):"
  keys 1 Enter
  step "game $n: name prompt" wait_for "Enter the first player's name:"
  keys "bob$n" Enter
  step "game $n: sound prompt" wait_for "Would you like the sound on? (Y/N) :"
  keys n Enter
  step "game $n: turn prompt" wait_for "Press any key."
  keys x
  step "game $n: spinner prompt" wait_for " Press any key to stop the spinner."
  keys Space
  step "game $n: answer prompt" wait_for "select answer A, B, C, or D."
  # The fixture's question n of category c has the answer "ABCD"[(c + n) % 4].
  local question category number letters=abcd
  question=$(pane | grep -o 'Question [1-6]\.[1-3] line 1' | head -1)
  category=${question:9:1}
  number=${question:11:1}
  step "game $n: question read from the screen ($question)" test -n "$category" -a -n "$number"
  keys "${letters:$(((category + number) % 4)):1}"
  step "game $n: the answer is judged correct" wait_for "Correct.  You have won"
  step "game $n: the same player plays on" wait_for "Press any key."
  keys F3
  step "game $n: quit prompt" wait_for "Would you like to quit now? (Y/N) :"
  keys y Enter
  step "game $n: winner announced" wait_for "THE WINNER IS"
  keys Space
  step "game $n: champions listed" wait_for "THE ALL-TIME CHAMPIONS:"
  keys Space
  step "game $n: exit status 0" wait_for "EXIT$n=0"
}

# The sync calls of a record, each marked "start" (before the quit prompt is
# drawn: the game's start-up), "before" (after it, before the champions
# screen's first write: the end of the game storing its results) or "after",
# and "drawn" at the end when that write was found.
syncs_of() {
  awk -v syncs="^($(tr , '|' <<<"$syncs"))\\(" '
    { call = $0; sub(/^[0-9]+ +/, "", call) }
    !drawn && call ~ /^write\(1</ && index(call, "quit now") { quitting = 1 }
    !drawn && call ~ /^write\(1</ && index(call, "CHAMPIONS") { drawn = 1; next }
    call ~ syncs { print (drawn ? "after " : quitting ? "before " : "start ") call }
    END { if (drawn) print "drawn" }
  ' "$1"
}

for n in 1 2; do
  play "$n"
  record=$(syncs_of "$work/trace.$n")
  before=$(grep -c '^before ' <<<"$record")
  echo "game $n: $(grep -c '^start ' <<<"$record") sync(s) at the start, $before at the end before the champions screen, $(grep -c '^after ' <<<"$record") after it:"
  grep -v '^drawn$' <<<"$record" | sed 's/^/  /'
  check "game $n: the champions screen found in the record" grep -qx drawn <<<"$record"
  if [ "$n" = 2 ]; then
    # A set at rest has no log: start-up makes it, its name made durable by
    # its folder's sync, so that the end of the game syncs the log's one
    # record before the champions, and the exit's checkpoint removes it.
    # A call another thread interrupts is traced as "<unfinished ...>" after
    # its file, so the calls are matched up to the file's name alone.
    log_syncs=$(grep -c '^before fdatasync([0-9]*</.*/QUIZ\.WAL>' <<<"$record")
    folder_syncs=$(grep -c '^start fsync([0-9]*</[^>]*>' <<<"$record")
    check "game 2: exactly one sync before the champions screen, the log's ($before, $log_syncs)" test "$before" -eq 1 -a "$log_syncs" -eq 1
    check "game 2: the log's folder synced at the start, as start-up made it ($folder_syncs)" test "$folder_syncs" -eq 1
    check "game 2: no log left once it has ended" test ! -e "$work/QUIZ.WAL"
  fi
done
report
