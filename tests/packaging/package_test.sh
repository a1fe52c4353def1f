#!/usr/bin/env bash
# Makes the Debian package of a built tree with cpack and checks it: lintian
# finds no error and no warning beyond the two this package keeps, the files
# lie where Debian puts a game, and every place that states the version
# agrees with the release's.
# Usage: package_test.sh BUILD_DIR VERSION
set -u
# shellcheck source=tests/skip.sh
. "$(dirname "$0")/../skip.sh"
build=$(realpath "$1")
version=$2
for tool in lintian dpkg-shlibdeps dpkg-deb; do
  command -v "$tool" >/dev/null || skip_missing "$tool"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/quizwheel_*.deb)
check "package file named for version $version-1" \
  test "$(basename "$deb")" = "quizwheel_${version}-1_$(dpkg --print-architecture).deb"

# Kept: the first upload closes no ITP bug (the package is not in the archive),
# and the authoring tool quizmake belongs in /usr/bin, not /usr/games.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -E '^[EW]: ' "$work/lintian.log" |
  grep -vE ' (initial-upload-closes-no-bugs|package-section-games-but-has-usr-bin)( |$)' >"$work/findings"
check "lintian: no error, no new warning" test ! -s "$work/findings"
cat "$work/findings"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/games/quizwheel ./usr/bin/quizmake ./usr/share/man/man6/quizwheel.6.gz \
         ./usr/share/man/man1/quizmake.1.gz ./usr/share/doc/quizwheel/copyright \
         ./usr/share/doc/quizwheel/changelog.Debian.gz ./usr/share/games/quizwheel/demo/DEMO.CFG \
         ./usr/share/games/quizwheel/demo/DEMO6.DBF ./usr/share/games/quizwheel/demo/DEMO.HNX \
         ./usr/share/games/quizwheel/samples/POLSKI.CFG ./usr/share/games/quizwheel/samples/RUSSKIJ6.DBF \
         ./usr/share/games/quizwheel/samples/ELLINIK.HNX \
         ./usr/share/bash-completion/completions/quizmake; do
  check "$f in the package" grep -qxF "$f" "$work/contents"
done
check "dependencies from the shared-library scan" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libncursesw6 (>='"
# quizmake's workbooks; the room's QR code (its server, Boost's, is headers only)
for library in libzip4 libexpat1 libqrencode4; do
  check "$library among the dependencies" bash -c "dpkg-deb -f '$deb' Depends | grep -q '$library (>='"
done
check "section games" test "$(dpkg-deb -f "$deb" Section)" = games

dpkg-deb -x "$deb" "$work/root"
check "game's --version" test "$("$work/root/usr/games/quizwheel" --version | head -1)" = "quizwheel $version"
check "game's banner" bash -c "HOME='$work' '$work/root/usr/games/quizwheel' -- NO-SUCH-GAME | grep -qx 'QUIZWHEEL Runtime Version $version'"
for page in man6/quizwheel.6.gz man1/quizmake.1.gz; do
  check "$page states $version" bash -c "zcat '$work/root/usr/share/man/$page' | grep -m1 '^\.TH' | grep -qF '\"quizwheel $version\"'"
done
# Every language the sources ship, its catalog installed whole: each text of
# the template translated, as the build compiled it.
po_dir="$(dirname "$0")/../../po"
languages=$(cd "$po_dir" && ls ./*.po | sed 's|^\./||; s|\.po$||')
check "the sources ship languages" test -n "$languages"
for lang in $languages; do
  mo=./usr/share/locale/$lang/LC_MESSAGES/quizwheel.mo
  check "$mo in the package" grep -qxF "$mo" "$work/contents"
  check "$lang catalog whole" bash -c "msgunfmt '$work/root/$mo' | msgcmp - '$po_dir/quizwheel.pot' 2>/dev/null"
done
check "binaries stripped" bash -c "! readelf -S '$work/root/usr/games/quizwheel' '$work/root/usr/bin/quizmake' | grep -qE '\\.(symtab|debug_info)'"

echo "$failures failed"
[ "$failures" -eq 0 ]
