#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The dictionaries a demo loads without --dict: the IPADIC one when there
# is one, its image before its text, then the starter dictionary, which
# thus never decides the order of a reading the IPADIC one has.  A copy
# of the terminal demo in a tree of our own finds its data where the
# install puts it (REL_DATA from its directory), holding a text and an
# image that give the same reading different candidates.  Then the demo in
# the build tree, which loads the IPADIC dictionary when the build made it.
#   demo_data_test.sh zamoku-term zamoku-mkimage REL_DATA DATA_DIR
set -uo pipefail
term=$1 mkimage=$2 rel=$3 data=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/tree/bin"
cp "$term" "$work/tree/bin/zamoku-term"
shipped=$(realpath -m "$work/tree/bin/$rel")
mkdir -p "$shipped"
cp "$data/romkana.utf8" "$data/starter.dict.utf8" "$shipped/"
printf 'ざもく /座目/\n' >>"$shipped/starter.dict.utf8"
printf 'ざもく /座木/\n' >"$work/text.dict"
printf 'ざもく /座杢/\n' >"$work/image.dict"
"$mkimage" --encoding utf8 -o "$work/image.dict.img" "$work/image.dict" || fail "mkimage failed"

# what the data directory holds | the display string after Z a m o k u SPC
cases=$(cat <<'EOF'
starter only|▼座目
IPADIC text|▼座木
IPADIC image|▼座杢
IPADIC text and image|▼座杢
EOF
)
while IFS='|' read -r holds want; do
  rm -f "$shipped"/ipadic.*
  case $holds in *text*) cp "$work/text.dict" "$shipped/ipadic.utf8.dict" ;; esac
  case $holds in *image*) cp "$work/image.dict.img" "$shipped/ipadic.utf8.dict.img" ;; esac
  got=$("$work/tree/bin/zamoku-term" --keys 'Z a m o k u SPC' 2>&1 | sed -n 2p)
  [ "$got" = "$want" ] || fail "with the $holds: '$got', not '$want'"
done <<<"$cases"

# An image is for one encoding: in another the text of that encoding is
# taken, and no text there means no IPADIC dictionary.
rm -f "$shipped"/ipadic.*
cp "$work/image.dict.img" "$shipped/ipadic.utf8.dict.img"
for f in romkana starter.dict; do cp "$data/$f.eucjp" "$shipped/"; done
got=$("$work/tree/bin/zamoku-term" --encoding eucjp --keys 'Z a m o k u SPC' 2>&1 | sed -n 2p)
[ "$got" = '▽ざもく' ] || fail "in EUC-JP the UTF-8 image was used: '$got'"
iconv -f UTF-8 -t EUC-JP "$work/text.dict" >"$shipped/ipadic.eucjp.dict"
got=$("$work/tree/bin/zamoku-term" --encoding eucjp --keys 'Z a m o k u SPC' 2>&1 | sed -n 2p)
[ "$got" = '▼座木' ] || fail "in EUC-JP the EUC-JP text was not used: '$got'"

# The build tree: 雑誌 is in the IPADIC dictionary, not in the starter one.
if [ -f "$data/ipadic.utf8.dict.img" ]; then
  got=$("$term" --keys 'Z a s s h i SPC' 2>&1 | sed -n 2p)
  [ "$got" = '▼雑誌' ] || fail "the build tree's demo did not load the IPADIC dictionary it built: '$got'"
else
  echo "no IPADIC dictionary built: the build tree's default not checked"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
