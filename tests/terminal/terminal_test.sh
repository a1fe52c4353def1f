#!/usr/bin/env bash
# Drives the terminal probe inside tmux: checks what it draws (glyphs, colours,
# the cursor), the codes of the keys tmux types at it, and that the terminal
# comes back as it was after a normal exit, an exit with a message, SIGTERM
# and Ctrl+\ (SIGQUIT); NO_COLOR and a locale without UTF-8.
# Usage: terminal_test.sh PATH/TO/terminal_probe
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../skip.sh"

probe=$1
if ! command -v tmux >/dev/null; then
  skip_missing tmux
fi

source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_helpers.sh"
tmux_work_start
show_pane() { pane -e | cat -v; }  # colours and cursor modes matter here

hides() { ! pane | grep -qF -- "$1"; }
shows_escaped() { pane -e | grep -qF -- "$1"; }
# No SGR sequence that sets a colour (tmux's own resets 39 and 49 aside).
no_colour_sent() { ! pane -e | grep -qE $'\e\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9;]*)?m'; }

# Types each key and waits until the probe has counted it, so no two keys
# reach the terminal in one read.
type_keys() {
  local n=$1
  shift
  for key in "$@"; do
    n=$((n + 1))
    tm send-keys -t quiz "$key"
    wait_for "KEYS $n" || { echo "probe did not count key $key"; return 1; }
  done
}

# Starts the probe from the pane's shell with the given TERM (and any further
# VAR=value settings after it, in the same argument) and options.
# The shell first notes its tty settings and a marker line, and afterwards
# the exit status and the settings again.
run_probe() {
  local term=$1 marker=$2
  shift 2
  rm -f "$work/stty.after"
  tm send-keys -t quiz "clear; echo $marker; stty -g > $work/stty.before; TERM=$term $probe --pid-file $work/pid $*; echo EXIT=\$?; stty -g > $work/stty.after" Enter
  wait_for "PROBE READY"
}

# The shell writes its settings once the probe has ended.
tty_restored() {
  wait_until test -s "$work/stty.after" || return 1
  cmp -s "$work/stty.before" "$work/stty.after"
}

# Alternate screen off, cursor shown, keypad and cursor keys in normal mode.
modes_reset() {
  test "$(tm display -p -t quiz '#{alternate_on},#{cursor_flag},#{keypad_flag},#{keypad_cursor_flag}')" = "0,1,0,0"
}

tm new-session -d -s quiz -x 80 -y 25 "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 PS1='sh> ' sh"
wait_for 'sh>' || { echo "FAIL: no shell prompt in tmux"; exit 1; }

# --- A terminal that knows every key it is sent (tmux's own description).
check "probe starts under screen-256color" run_probe screen-256color MARK-ONE
check "double-line box and code page 437 glyphs" shows "╔═════"
check "shades, blocks and accented letters" shows "░▒▓█▄■éßπ∞☼"
check "each cell in its code page" shows "łŁŇяЯ╒"
check "bright yellow on blue border" shows_escaped $'\e[93m\e[44m╔'
check "bright white on red text" shows_escaped $'\e[97m\e[41mPROBE READY'
check "colour terminal detected" shows "COLOUR"
check "bottom-right cell drawn" bash -c "tmux -S '$socket' capture-pane -p -t quiz | sed -n 25p | grep -q 'Z\$'"
check "cursor shown where placed" test "$(tm display -p -t quiz '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "20,10,1"
check "alternate screen hides the shell" hides "MARK-ONE"
check "keys typed" type_keys 0 F1 F3 Home BTab Escape Enter a Z End C-j F12 Up BSpace C-F4 C-F5 C-F6 C-F7
check "decoded key codes" shows "3B00 3D00 4700 0F00 011B 1C0D 1E61 2C5A 4F00 240A"
check "decoded key codes, second row (Ctrl+F4-F7 by fallback)" shows "8600 4800 0E08 6100 6200 6300 6400"
tm send-keys -t quiz q
check "exit status 0" wait_for "EXIT=0"
check "shell screen back after exit" shows "MARK-ONE"
check "probe screen gone after exit" hides "PROBE READY"
check "tty settings restored after exit" tty_restored
check "terminal modes reset after exit" modes_reset

# --- xterm's description spells Home and Ctrl+F4 differently from what tmux
# sends; the fallback sequences must catch them. Ends with a message.
check "probe starts under xterm-256color" run_probe xterm-256color MARK-TWO --sync --plain --page 866
check "synchronised, plain renderer draws the same box" shows "╔═════"
check "keys typed under xterm" type_keys 0 Home End C-F4 F1 F3 BTab я Я
check "fallback keys decoded" shows "4700 4F00 6100 3B00 3D00 0F00"
check "letters typed as bytes of the set's code page" shows "00EF 009F"
tm send-keys -t quiz x
check "exit status 3" wait_for "EXIT=3"
check "message printed on the normal screen" shows "probe: ended with status 3"
check "tty settings restored after exit with a message" tty_restored

# --- The Linux console: 8 colours (bright through bold), no alternate screen,
# F1-F5 as ESC [ [ A..E in its description. A small terminal pauses the game.
check "probe starts under linux" run_probe linux MARK-THREE
check "bold for a bright foreground on 8 colours" shows_escaped $'\e[1m\e[41mPROBE READY'
check "keys typed under linux" type_keys 0 F1 F3 Home BTab
check "keys decoded under linux" shows "3B00 3D00 4700 0F00"
tm resize-window -t quiz -x 60 -y 20
check "too small a terminal asks for more room" wait_for "Please make the terminal at least 80 columns by 25 rows"
tm resize-window -t quiz -x 80 -y 25
check "the screen comes back when the terminal is large enough" wait_for "PROBE READY"
check "nothing of the message is left" hides "Please make"
check "drawing is whole again" shows "3B00 3D00 4700 0F00"
kill -TERM "$(cat "$work/pid")"
check "SIGTERM gives the shell's status 143" wait_for "EXIT=143"
check "screen cleared on a terminal without an alternate screen" hides "PROBE READY"
check "tty settings restored after SIGTERM" tty_restored
check "terminal modes reset after SIGTERM" modes_reset

# --- A program stuck in a loop never looks at the signal's flag: a second
# SIGTERM gives the terminal back from the handler itself.
check "probe starts for the stuck-loop case" run_probe screen-256color MARK-FIVE
tm send-keys -t quiz b
check "probe is busy" wait_for "BUSY"
kill -TERM "$(cat "$work/pid")"
sleep 0.2
check "one SIGTERM waits for the program to look" shows "BUSY"
kill -TERM "$(cat "$work/pid")"
check "a second SIGTERM ends it with status 143" wait_for "EXIT=143"
check "shell screen back after the handler's restore" shows "MARK-FIVE"
check "tty settings restored by the handler" tty_restored
check "terminal modes reset by the handler" modes_reset

# --- A terminal without colours: the window kit is told, reverse video shows.
check "probe starts under vt100" run_probe vt100 MARK-FOUR
check "monochrome terminal detected" shows "MONO"
check "reverse video for black on white" shows_escaped $'\e[7mREVERSE'
kill -INT "$(cat "$work/pid")"
check "SIGINT gives the shell's status 130" wait_for "EXIT=130"
check "tty settings restored after SIGINT" tty_restored

# --- NO_COLOR set and not empty: the monochrome screen on a colour terminal.
# Ctrl+\ (SIGQUIT) gives the terminal back like SIGTERM.
check "probe starts with NO_COLOR=1" run_probe "screen-256color NO_COLOR=1" MARK-SIX
check "NO_COLOR: monochrome screen" shows "MONO"
check "NO_COLOR: reverse video for black on white" shows_escaped $'\e[7mREVERSE'
check "NO_COLOR: no colour sent" no_colour_sent
tm send-keys -t quiz 'C-\'
check "Ctrl+\\ gives the shell's status 131" wait_for "EXIT=131"
check "shell screen back after Ctrl+\\" shows "MARK-SIX"
check "tty settings restored after Ctrl+\\" tty_restored
check "terminal modes reset after Ctrl+\\" modes_reset
check "probe starts with NO_COLOR empty" run_probe "screen-256color NO_COLOR=" MARK-SEVEN
check "an empty NO_COLOR leaves the colours" shows "COLOUR"
kill -QUIT "$(cat "$work/pid")"
check "SIGQUIT gives the shell's status 131" wait_for "EXIT=131"

# --- A locale without UTF-8: ASCII stand-ins that keep the glyphs' meaning.
check "probe starts with LANG=C" run_probe "screen-256color LANG=C" MARK-EIGHT
check "box lines as + - |" shows "+-----"
check "box sides as |" bash -c "tmux -S '$socket' capture-pane -p -t quiz | sed -n 2p | grep -q '^| PROBE READY'"
check "shades, blocks, letters and the sun" shows ":%####esp8*"
check "letters of other code pages without their marks" shows "lLNyY+"
tm send-keys -t quiz q
check "LANG=C: exit status 0" wait_for "EXIT=0"

# --- Terminals that cannot place the cursor: dumb, and any description
# without cursor addressing. A line says what is needed; nothing is drawn.
if command -v tic >/dev/null; then
  printf 'nocup|a terminal without cursor addressing,\n\tam, cols#80, lines#25,\n\tbel=^G, clear=\\E[H\\E[2J, cr=\\r, ind=\\n,\n' >"$work/nocup.src"
  tic -o "$work/terminfo" "$work/nocup.src"
  types="dumb nocup"
else
  types=dumb
fi
for type in $types; do
  rm -f "$work/out" "$work/err"
  tm send-keys -t quiz "clear; TERMINFO=$work/terminfo TERM=$type $probe >$work/out 2>$work/err; echo EXIT-$type=\$?" Enter
  check "TERM=$type: status 1" wait_for "EXIT-$type=1"
  check "TERM=$type: says what is needed" grep -qx "quizwheel: TERM \"$type\" cannot place the cursor; the game needs a terminal that can." "$work/err"
  check "TERM=$type: nothing drawn" test ! -s "$work/out"
done

# --- No terminal at all.
out=$("$probe" </dev/null 2>"$work/err")
status=$?
check "standard input not a terminal: status 1" test "$status" -eq 1
check "standard input not a terminal: message" grep -q "standard input is not a terminal" "$work/err"
out=$("$probe" --early-exit </dev/null 2>/dev/null)
status=$?
check "an early exit leaves the terminal alone: status 0" test "$status" -eq 0
check "an early exit leaves the terminal alone: nothing written" test -z "$out"

report
