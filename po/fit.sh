#!/bin/sh
# Checks one language: its catalog compiles whole, and every screen and error
# page of the game drawn in it at 80 x 25 shows each of its texts whole.
#   po/fit.sh LANG [BUILD_DIR]     e.g. po/fit.sh pl build
set -eu
lang=$1
build=${2:-build}
here=$(dirname "$0")
msgfmt --check --statistics --output-file=/dev/null "$here/$lang.po"
msgcmp "$here/$lang.po" "$here/quizwheel.pot"
cmake --build "$build" --target game_tests quiz_catalogs
QUIZ_FIT_LANGUAGE=$lang "$build/tests/game_tests" --gtest_filter='LanguagesTest.*'
