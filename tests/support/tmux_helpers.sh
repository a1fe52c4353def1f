# Helpers for the tests that drive a program inside tmux: a private tmux
# server in a scratch directory removed on exit, the pane's text, waits for
# something to show, and the count of passed and failed checks.
# Source it from bash, then call tmux_work_start. The pane is the window of
# the session named "quiz". A script may set wait_seconds and wait_step (how
# long a wait lasts and how often it looks) and redefine show_pane (what a
# failed check prints).

wait_seconds=10
wait_step=0.02

# Sets work (the scratch directory), socket, passes and failures.
tmux_work_start() {
  work=$(mktemp -d)
  socket="$work/tmux.sock"
  failures=0
  passes=0
  trap tmux_work_end EXIT
}

tm() { tmux -S "$socket" -f /dev/null -u "$@"; }

tmux_work_end() {
  tm kill-server 2>/dev/null
  rm -rf "$work"
}

pane() { tm capture-pane -p -t quiz "$@"; }
shows() { pane | grep -qF -- "$1"; }
show_pane() { pane; }

# Runs the command until it succeeds; fails after wait_seconds.
wait_until() {
  local deadline=$(($(date +%s%N) + wait_seconds * 1000000000))
  until "$@"; do
    if [ "$(date +%s%N)" -gt "$deadline" ]; then return 1; fi
    sleep "$wait_step"
  done
}

# Waits until the pane shows the fixed string.
wait_for() { wait_until shows "$1"; }

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL: $what"
    echo "--- pane:"
    show_pane
    echo "---"
    return 1
  fi
}

# The closing line; the status is 0 when no check failed.
report() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# A check the rest of the run depends on: stops at its failure.
step() {
  check "$@" || { report; exit 1; }
}

# Keys typed into the pane.
keys() { tm send-keys -t quiz "$@"; }
