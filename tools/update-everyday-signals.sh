#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Remakes data/everyday-signals.tsv, the signals of everyday use by which the
# dictionary builder orders the candidates the counted documentation never
# uses: common-word marks of edict, newspaper frequency ranks of kanjidic and
# the costs of UniDic, a lexicon trained on balanced contemporary text.  The
# sources are added to data/word-counts.sources.  Run it by hand when the
# sources change; the build only reads the committed result.  UniDic takes
# about 4 GB once installed, which is why the build does not.
#   tools/update-everyday-signals.sh path/to/zamoku-mkdict
set -euo pipefail
mkdict=$(realpath "$1")
cd "$(dirname "$0")/.."

# Package, licence of the data taken, file.
sources=(
  "edict|CC-BY-SA-3.0 (EDRDG General Dictionary Licence)|/usr/share/edict/edict"
  "kanjidic|CC-BY-SA-3.0 (EDRDG General Dictionary Licence)|/usr/share/edict/kanjidic"
  "unidic-mecab|BSD-3-Clause (or LGPL-2.1 or GPL-2+)|/usr/share/mecab/dic/unidic/lex_3_1.csv"
)
pkgs=(mecab-ipadic)
for s in "${sources[@]}"; do pkgs+=("${s%%|*}"); done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # unidic-mecab makes itself MeCab's default dictionary; nothing here
  # depends on the default, and the choice made before is put back.
  before=$(readlink -f /var/lib/mecab/dic/debian 2>/dev/null || true)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  [ -z "$before" ] || update-alternatives --quiet --set mecab-dictionary "$before" || true
fi

file_of() { local s; for s in "${sources[@]}"; do [ "${s%%|*}" = "$1" ] && { echo "${s##*|}"; return; }; done; }
"$mkdict" --write-signals data/everyday-signals.tsv --ipadic /usr/share/mecab/dic/ipadic \
  --edict "$(file_of edict)" --kanjidic "$(file_of kanjidic)" --unidic "$(file_of unidic-mecab)"

# The counts' own sources stay; the signals' are written after them afresh.
marker='# The everyday signals of data/everyday-signals.tsv: Debian package, version, licence, file.'
kept=$(sed "/^$marker\$/,\$d" data/word-counts.sources)
{
  printf '%s\n%s\n' "$kept" "$marker"
  for s in "${sources[@]}"; do
    IFS='|' read -r pkg licence file <<<"$s"
    printf '%s\t%s\t%s\t%s\n' "$pkg" "$(dpkg-query -W -f='${Version}' "$pkg")" "$licence" "$file"
  done
  echo "# Written by tools/update-everyday-signals.sh, for the readings of mecab-ipadic $(dpkg-query -W -f='${Version}' mecab-ipadic)."
} >data/word-counts.sources.new
mv data/word-counts.sources.new data/word-counts.sources
