#!/bin/sh
# Writes the catalog's template from every marked text in the program's
# sources and the browser page's scripts: po/pot.sh SOURCE_DIR OUT.pot
set -eu
src=$1
out=$2
cd "$src"
find src tools/quizmake -name '*.cpp' -o -name '*.h' | LC_ALL=C sort > "$out.files"
xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=trc:1c,2 --keyword=trn:1,2 --keyword=N_ \
  --add-comments=TRANSLATORS: --sort-by-file --package-name=quizwheel --no-wrap \
  --copyright-holder='the quizwheel authors' --files-from="$out.files" --output="$out"
# The browser page's words (web/*.js), into the same template.
find web -maxdepth 1 -name '*.js' | LC_ALL=C sort > "$out.files"
xgettext --language=JavaScript --from-code=UTF-8 --keyword=tr --keyword=trc:1c,2 --keyword=trn:1,2 --keyword=N_ \
  --add-comments=TRANSLATORS: --sort-by-file --package-name=quizwheel --no-wrap --join-existing \
  --files-from="$out.files" --output="$out"
rm -f "$out.files"
