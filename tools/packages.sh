# Debian packages the project needs, and a helper that installs the missing ones.
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libboost1.81-dev nlohmann-json3-dev
                libqrencode-dev libicu-dev libzip-dev libexpat1-dev xfonts-terminus gettext)
# The room's browser test drives phones in chromium with Node.js (playwright-core, from npm).
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev tmux clang libclang-rt-14-dev
               python3 python3-dbf python3-dbfread perl libdbd-xbase-perl dpkg-dev lintian strace
               chromium nodejs)
# The browser edition (web/build) and its tests in a real browser (web/test).
WEB_PACKAGES=(emscripten xfonts-terminus python3 chromium)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# npm comes with some builds of Node.js and is a package of its own in Debian's.
ensure_npm() {
  command -v npm >/dev/null 2>&1 || ensure_packages npm
}

# web/node_modules as web/package-lock.json pins them: fflate for the page's
# Download, playwright-core for the tests in a browser (the room's among them).
ensure_node_modules() {
  ensure_npm
  (cd "$(dirname "${BASH_SOURCE[0]}")/../web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}
