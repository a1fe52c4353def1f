#!/usr/bin/env bash
# Plays one short game of the real program in tmux, by keystrokes, from the
# title screen to exit status 0: one player answers the spun question right,
# then quits with F3. Checks the screens on the way, then reads the tables the
# game left with dbfread and walks both hall-of-fame indexes with XBase::ndx.
# Given quizmake, also checks that the game in play holds its set: a change
# stops at once, or with --wait is made once the game has ended.
# Usage: play_in_tmux.sh PATH/TO/quiz PATH/TO/write_game_set [PATH/TO/quizmake]
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../../skip.sh"

quiz=$(realpath "$1")
write_game_set=$(realpath "$2")
quizmake=${3:+$(realpath "$3")}
for tool in tmux /usr/bin/python3 perl; do
  command -v "$tool" >/dev/null || skip_missing "$tool"
done
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || skip_missing "python3-dbfread"
perl -MXBase -MXBase::Index -e 1 2>/dev/null || skip_missing "libdbd-xbase-perl"

source "$(dirname "${BASH_SOURCE[0]}")/../../support/tmux_helpers.sh"
tmux_work_start
wait_seconds=30  # the game's own pauses are a few seconds at most
wait_step=0.05

"$write_game_set" "$work" QUIZ || { echo "FAIL: could not write the game set"; exit 1; }

tm new-session -d -s quiz -x 80 -y 25 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=screen-256color PS1='sh> ' sh"
step "shell prompt in tmux" wait_for 'sh>'
keys "clear; echo MARK-SHELL; $quiz QUIZ; echo EXIT=\$?" Enter

step "the title screen gives way to the player set-up" wait_for "How many players? (1-4):"
check "shell screen hidden while the game runs" bash -c "! tmux -S '$socket' capture-pane -p -t quiz | grep -q MARK-SHELL"
keys 1 Enter
step "name prompt" wait_for "Enter the first player's name:"
keys bob Enter
step "sound prompt" wait_for "Would you like the sound on? (Y/N) :"
keys n Enter

step "turn prompt with the quit hint" wait_for " Your turn, Bob.  Press any key."

# Category 6's last question goes: no question pointer moves with it.
if [ -n "$quizmake" ]; then
  set_sums() { (cd "$work" && sha256sum QUIZ*); }
  before=$(set_sums)
  refused=$(cd "$work" && "$quizmake" delete QUIZ 6 3 2>&1)
  status=$?
  check "quizmake delete refused with status 1 ($status)" test "$status" -eq 1
  check "and says why: $refused" test "$refused" = \
    "quizmake: QUIZ: a game is being played on this set; run this again when it has ended, or add --wait"
  check "every file of the set as it was" test "$(set_sums)" = "$before"
  check "quizmake list does not wait" bash -c "cd '$work' && timeout 5 '$quizmake' list --csv QUIZ 6 >/dev/null"
  (cd "$work" && "$quizmake" delete --wait QUIZ 6 3 >"$work/waiter.out" 2>&1; echo $? >"$work/waiter.status") &
  waiter=$!
  trap 'kill $waiter 2>/dev/null; tmux_work_end' EXIT
  check "quizmake delete --wait says what it waits for" \
    wait_until grep -qxF "quizmake: QUIZ: waiting for the game being played on this set to end" "$work/waiter.out"
fi
check "F3 hint on the bottom row" bash -c "tmux -S '$socket' capture-pane -p -t quiz | sed -n 25p | grep -q 'F3 - QUIT'"
keys x
step "spinner prompt" wait_for " Press any key to stop the spinner."
keys Space
step "question and answer prompt" wait_for "Bob, select answer A, B, C, or D."

# The fixture's question n of category c has the answer "ABCD"[(c + n) % 4].
question=$(pane | grep -o 'Question [1-6]\.[1-3] line 1' | head -1)
category=${question:9:1}
number=${question:11:1}
step "question read from the screen ($question)" test -n "$category" -a -n "$number"
letters=ABCD
answer=${letters:$(((category + number) % 4)):1}
check "all four answers shown" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qF 'D. Answer $category.${number}D'"
keys "$(echo "$answer" | tr A-D a-d)"
step "the answer is judged correct" wait_for "Correct.  You have won"
points=$(pane | grep -o 'You have won [0-9]* points' | grep -o '[0-9]*')
check "points between 1 and 100 ($points)" test "$points" -ge 1 -a "$points" -le 100
check "answer marked with a star" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qF '*$answer. Answer $category.$number$answer'"

step "the same player plays on" wait_for " Your turn, Bob.  Press any key."
check "points counted up in the players window" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qE '║ +$points +║' "
keys F3
step "quit prompt" wait_for "Would you like to quit now? (Y/N) :"
keys y Enter

step "winner announced" wait_for "THE WINNER IS"
check "winner's name" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qE '║ +BOB +║'"
check "winner's points" bash -c "tmux -S '$socket' capture-pane -p -t quiz | grep -qF 'WITH $points POINTS'"
keys Space
step "champions listed" wait_for "THE ALL-TIME CHAMPIONS:"
line() { printf '%2d.  %s%10d    %6d    %6d    %6d' "$@"; }
check "first champion" wait_for "$(line 1 'ANN   ' 300 7 5 71)"
check "the new player" wait_for "$(line 2 'BOB   ' "$points" 1 1 100)"
check "last champion" wait_for "$(line 3 'ZED   ' 50 4 1 25)"
check "three lines only" bash -c "! tmux -S '$socket' capture-pane -p -t quiz | grep -qE ' 4\.  '"
if [ -n "$quizmake" ]; then
  check "quizmake delete --wait still waiting at the end of the game" test ! -e "$work/waiter.status"
fi
keys Space
step "exit status 0" wait_for "EXIT=0"
if [ -n "$quizmake" ]; then
  check "quizmake delete --wait done once the game has ended" wait_until test -s "$work/waiter.status"
  check "with status 0: $(cat "$work/waiter.out")" test "$(cat "$work/waiter.status")" = 0
  left=$(cd "$work" && "$quizmake" list --csv QUIZ 6 | grep -o 'Question 6\.[0-9] line 1' | tr '\n' ' ')
  check "category 6 down to its first two questions ($left)" test "$left" = "Question 6.1 line 1 Question 6.2 line 1 "
fi
check "shell screen back after the game" wait_for "MARK-SHELL"

# The tables, read by libraries this project did not write.
check "hall of fame and configuration read back with dbfread" /usr/bin/python3 - "$work" "$points" "$category" <<'PY'
import datetime, sys
from dbfread import DBF
work, points, category = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ok = True
def expect(what, got, want):
    global ok
    if got != want:
        print("%s: %r, expected %r" % (what, got, want))
        ok = False
hof = DBF(work + "/QUIZ.HOF", char_decode_errors="strict")
rows = [(r["NAME"].rstrip(), r["POINTS"], r["CORRECT"], r["WRONG"]) for r in hof]
expect("hall of fame", rows, [("ANN", 300, 5, 2), ("ZED", 50, 1, 3), ("BOB", points, 1, 0)])
expect("hall of fame date", hof.date, datetime.date.today())
cfg = DBF(work + "/QUIZ.CFG")
record = list(cfg)[0]
pointers = [record["QUEST%dPTR" % n] for n in range(1, 7)]
want = [1] * 6
want[category - 1] = 2
expect("question pointers", pointers, want)
expect("game name kept", record["NAME"].rstrip(), "QUIZ")
expect("labels kept", [record["CAT%d" % n].rstrip() for n in range(1, 7)],
       ["HISTORY", "SCIENCE", "SPORT", "ARTS", "NATURE", "MUSIC"])
sys.exit(0 if ok else 1)
PY

check "both indexes in step with the table (XBase::ndx)" perl - "$work" <<'PL'
use strict;
use warnings;
use XBase;
use XBase::Index;
my $work = shift;
my $table = XBase->new("$work/QUIZ.HOF") or die XBase->errstr;
my $ok = 1;
for my $index (['QUIZ.HNX', 'NAME'], ['QUIZ.HPX', 'POINTS']) {
    my ($file, $field) = @$index;
    my $index = XBase::ndx->new("$work/$file") or die XBase::ndx->errstr;
    $index->prepare_select or die $index->errstr;
    my (%seen, $previous);
    while (my ($key, $record) = $index->fetch) {
        my (undef, $value) = $table->get_record($record - 1, $field) or die $table->errstr;
        (my $k = $key) =~ s/\s+$//;
        (my $v = $value) =~ s/\s+$//;
        if ($field eq 'POINTS' ? $k != $v : $k ne $v) { print "$file: record $record key [$k] holds [$v]\n"; $ok = 0; }
        if (defined $previous && ($field eq 'POINTS' ? $k < $previous : $k lt $previous)) { print "$file: out of order at [$k]\n"; $ok = 0; }
        $previous = $k;
        $seen{$record}++;
    }
    my $count = $table->last_record + 1;
    if (scalar(keys %seen) != $count || grep { $_ != 1 } values %seen) { print "$file: entries do not name each of $count records once\n"; $ok = 0; }
}
exit($ok ? 0 : 1);
PL

report
