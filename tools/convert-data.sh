#!/bin/sh
# SPDX-License-Identifier: Zlib
# convert-data.sh SRC CHARSET OUT: writes the UTF-8 data file SRC in CHARSET.
# Hiragana vu has no JIS X 0208 code, so it is spelt in katakana there.
set -eu
src=$1 charset=$2 out=$3
sed 's/ゔ/ヴ/g' "$src" | iconv -f UTF-8 -t "$charset" > "$out.tmp"
mv "$out.tmp" "$out"
