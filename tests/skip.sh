# shellcheck shell=bash
# Sourced by the tests that need an outside program. A test that cannot run
# because something is missing says what and skips (status 77, which ctest
# counts as skipped); where CI is set nothing may be missing, so it fails.
skip_missing() {  # skip_missing WHAT
  echo "$1 is not installed: skipped"
  if [ -n "${CI:-}" ]; then
    echo "CI is set: a test may not skip for want of $1" >&2
    exit 1
  fi
  exit 77
}
