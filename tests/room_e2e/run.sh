#!/usr/bin/env bash
# The room in headless chromium: phones and the big screen against hosts on
# 127.0.0.1 only. Skipped (77) where chromium or Node.js is missing; takes
# playwright-core from the browser edition's web/node_modules, installing it
# there (npm ci, as web/build does) when it is not yet.
# Usage: run.sh ROOM_HOST_PROBE QUIZWHEEL WRITE_GAME_SET
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../skip.sh"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export ROOM_HOST_PROBE=$(realpath "$1") QUIZWHEEL=$(realpath "$2") WRITE_GAME_SET=$(realpath "$3")
chromium=${CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || skip_missing "$chromium"
command -v node >/dev/null || skip_missing "node"
if [ ! -d "$root/web/node_modules/playwright-core" ]; then
  command -v npm >/dev/null || skip_missing "npm"
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    skip_missing playwright-core
fi
cd "$here" && exec node --test --test-concurrency=1 ./*.test.mjs
