#!/usr/bin/env bash
# The dictionary builder on a small lexicon of its input format: readings
# in hiragana, candidates by cost, okurigana entries for verbs and
# adjectives, texts the dictionary format cannot carry left out, every
# encoding, and the same bytes on every run.
#   mkdict_test.sh path/to/mkdict
set -uo pipefail
mkdict=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

iconv -f UTF-8 -t EUC-JP >"$work/lexicon.csv" <<'CSV'
漢字,1285,1285,4000,名詞,一般,*,*,*,*,漢字,カンジ,カンジ
感じ,1285,1285,5000,名詞,一般,*,*,*,*,感じ,カンジ,カンジ
幹事,1285,1285,3000,名詞,一般,*,*,*,*,幹事,カンジ,カンジ
書く,772,772,6000,動詞,自立,*,*,五段・カ行イ音便,基本形,書く,カク,カク
書か,772,772,6000,動詞,自立,*,*,五段・カ行イ音便,未然形,書く,カカ,カカ
書い,772,772,6000,動詞,自立,*,*,五段・カ行イ音便,連用タ接続,書く,カイ,カイ
高い,43,43,3000,形容詞,自立,*,*,形容詞・アウオ段,基本形,高い,タカイ,タカイ
a/b,1285,1285,3000,名詞,一般,*,*,*,*,a/b,エービー,エービー
かな,1285,1285,3000,名詞,一般,*,*,*,*,かな,カナ,カナ
not,a,line
CSV

"$mkdict" --encoding utf8 -o "$work/out.utf8" "$work/lexicon.csv" 2>/dev/null || fail "mkdict failed"
for line in 'かんじ /幹事/漢字/感じ/' 'かく /書く/' 'かk /書/' 'かi /書/' 'たかi /高/' 'たかい /高い/'; do
  grep -qxF "$line" "$work/out.utf8" || fail "missing line: $line"
done
grep -qF 'a/b' "$work/out.utf8" && fail "a candidate with a slash was written"
grep -q '^かな ' "$work/out.utf8" && fail "a candidate equal to its reading was written"
grep -v '^;' "$work/out.utf8" | grep -vqE '^[^ ;/][^ /]* /([^/]+/)+$' && fail "a line out of format"

for enc in eucjp:EUC-JP sjis:SJIS; do
  "$mkdict" --encoding "${enc%%:*}" -o "$work/out.${enc%%:*}" "$work/lexicon.csv" 2>/dev/null || fail "mkdict ${enc%%:*} failed"
  cmp -s <(iconv -f "${enc#*:}" -t UTF-8 "$work/out.${enc%%:*}") "$work/out.utf8" || fail "${enc%%:*} differs from utf8"
done

"$mkdict" --encoding utf8 -o "$work/again.utf8" "$work/lexicon.csv" 2>/dev/null
cmp -s "$work/out.utf8" "$work/again.utf8" || fail "two runs differ"
"$mkdict" -o "$work/x" "$work/missing.csv" 2>/dev/null && fail "a missing input succeeded"
[ -e "$work/x" ] && fail "a failed run left an output"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
