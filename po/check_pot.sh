#!/bin/sh
# Fails when a text marked in the sources is missing from po/quizwheel.pot
# (make it again: cmake --build build --target quizwheel-pot).
set -eu
src=$1
fresh=$2
sh "$src/po/pot.sh" "$src" "$fresh"
msgcmp --use-untranslated "$src/po/quizwheel.pot" "$fresh"
