#!/usr/bin/env bash
# A symbolic link named after a game starts that game in the link's folder:
# found on PATH, and started by its path, both from another folder, in tmux.
# The program's own folder holds no such game, so a program that took its
# name or folder from the resolved executable would show the usage message.
# Usage: game_link_in_tmux.sh PATH/TO/quizwheel PATH/TO/quizmake
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../../skip.sh"

quizwheel=$(realpath "$1")
quizmake=$(realpath "$2")
command -v tmux >/dev/null || skip_missing "tmux"

source "$(dirname "${BASH_SOURCE[0]}")/../../support/tmux_helpers.sh"
tmux_work_start

games="$work/games"
mkdir -p "$games" "$work/elsewhere" "$work/home"
"$quizmake" new "$games/SPORTS" >/dev/null &&
  "$quizmake" set "$games/SPORTS" 'TITLE=Sports from the link folder' >/dev/null ||
  { echo "FAIL: could not make the game"; exit 1; }
ln -s "$quizwheel" "$games/SPORTS"

tm new-session -d -s quiz -x 80 -y 25 -c "$work/elsewhere" \
  "env -i PATH=$games:/usr/bin:/bin HOME=$work/home LANG=C.UTF-8 TERM=screen-256color PS1='sh> ' sh"
check "shell prompt in tmux" wait_for 'sh>' || { report; exit 1; }

# The folder the game runs in: the current folder of the shell's child.
game_folder() {
  local shell child
  shell=$(tm display -p -t quiz '#{pane_pid}')
  child=$(pgrep -P "$shell" | head -1)
  [ -n "$child" ] && readlink "/proc/$child/cwd"
}

# Started as SPORTS (on PATH), then as ../games/SPORTS; each time it shows its
# title screen, plays in the link's folder and is stopped with Ctrl-C.
run=0
for command in SPORTS ../games/SPORTS; do
  run=$((run + 1))
  tm send-keys -t quiz "clear; $command; echo EXIT$run=\$?" Enter
  check "$command shows the game's title screen" wait_for "Sports from the link folder"
  check "$command plays in the link's folder" test "$(game_folder)" = "$games"
  tm send-keys -t quiz C-c
  check "$command ended by Ctrl-C" wait_for "EXIT$run=130"
done
report
