#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Recounts data/word-counts.tsv, the word counts by which the dictionary
# builder orders candidates, from the Japanese documentation that Debian
# ships, and writes data/word-counts.sources naming every text and its
# licence.  Run it by hand when the texts change; the build only reads the
# committed result.
#   tools/update-word-counts.sh path/to/countwords
#
# The Japanese manual pages and the message catalogues of installed
# packages are kept for judging the order (bench/bench_ranking.cpp), so
# nothing under /usr/share/man or /usr/share/locale is ever counted.
set -euo pipefail
countwords=$(realpath "$1")
cd "$(dirname "$0")/.."

# Package, licence of the counted text (its copyright file's "Files: *"
# or, for debian-edu-doc-ja, the bookworm manual's), and the files taken.
texts=(
  "libreoffice-help-ja|MPL-2.0|/usr/share/libreoffice/help/ja/.*\.html$"
  "gimp-help-ja|GFDL-NIV-1.2+|/usr/share/gimp/2.0/help/ja/.*\.html$"
  "debian-reference-ja|GPL-2+|/usr/share/debian-reference/.*\.ja\.html$"
  "debian-policy-ja|GPL-2+|/usr/share/doc/debian-policy/ja/policy\.html/(ap|ch)-.*\.html$"
  "developers-reference-ja|GPL-2|/usr/share/developers-reference/ja/[a-z-]+\.html$"
  "maint-guide-ja|GPL-2.0+|/usr/share/doc/maint-guide-ja/html/.*\.html$"
  "debian-faq-ja|SPI verbatim-copying permission (see its copyright file)|/usr/share/doc/debian/FAQ/ja/.*\.html$"
  "aptitude-doc-ja|GPL-2+|/usr/share/doc/aptitude/html/ja/.*\.html$"
  "debian-edu-doc-ja|GPL-2+|/usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual\.html$"
  "installation-guide-amd64|GPL-2|/usr/share/doc/installation-guide-amd64/ja/.*\.html$"
  "debian-handbook|GPL-2.0+ or CC-BY-SA-3.0|/usr/share/doc/debian-handbook/html/ja-JP/[^/]*\.html$"
  "debian-history|GPL-2+|/usr/share/doc/debian-history/docs/.*\.ja\.html$"
  "kicad-doc-ja|GPL-3+|/usr/share/doc/kicad/help/ja/.*\.html$"
  "lilypond-doc-html-ja|GFDL-1.3+|/usr/share/doc/lilypond/html/.*\.ja\.html$"
)
# Pages that repeat others: the one-page copy of the developers' reference,
# search and index pages.
skip='/(developers-reference|search|genindex|index)\.html$'

pkgs=()
for t in "${texts[@]}"; do pkgs+=("${t%%|*}"); done
missing=()
for p in "${pkgs[@]}" mecab-ipadic-utf8; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

files=()
sources="# The texts counted for data/word-counts.tsv: Debian package, version, licence, files.
# Written by tools/update-word-counts.sh.
"
for t in "${texts[@]}"; do
  IFS='|' read -r pkg licence pattern <<<"$t"
  mapfile -t taken < <(dpkg -L "$pkg" | grep -E "$pattern" | grep -vE "$skip" | grep -vE '^/usr/share/(man|locale)/' | LC_ALL=C sort)
  [ ${#taken[@]} -gt 0 ] || { echo "update-word-counts: no text found in $pkg" >&2; exit 1; }
  files+=("${taken[@]}")
  version=$(dpkg-query -W -f='${Version}' "$pkg")
  sources+="$pkg	$version	$licence	${#taken[@]} files
"
done

sources+="# Split into words by libmecab2 $(dpkg-query -W -f='${Version}' libmecab2) with mecab-ipadic $(dpkg-query -W -f='${Version}' mecab-ipadic).
"
"$countwords" -o data/word-counts.tsv "${files[@]}"
# The everyday signals' sources, which tools/update-everyday-signals.sh
# writes at the end of the same file, stay as they are.
signals=$(sed -n '/^# The everyday signals of /,$p' data/word-counts.sources 2>/dev/null || true)
printf '%s%s' "$sources" "${signals:+$signals
}" >data/word-counts.sources
