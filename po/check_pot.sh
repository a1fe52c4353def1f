#!/bin/sh
# Fails when a text marked in the sources is missing from po/quizwheel.pot
# (make it again: cmake --build build --target quizwheel-pot), or when a
# language we ship leaves a text of it untranslated: po/check_pot.sh SOURCE_DIR FRESH.pot
set -eu
src=$1
fresh=$2
sh "$src/po/pot.sh" "$src" "$fresh"
msgcmp --use-untranslated "$src/po/quizwheel.pot" "$fresh"
for po in "$src"/po/*.po; do
  msgcmp "$po" "$src/po/quizwheel.pot"
  msgfmt --check --output-file=/dev/null "$po"
done
