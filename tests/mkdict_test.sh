#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The dictionary builder on a small lexicon of its input format: readings
# in hiragana, candidates by cost, okurigana entries for verbs and
# adjectives, texts the dictionary format cannot carry left out, every
# encoding, and the same bytes on every run; then the same with the word
# counts of a small text, which order the candidates.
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

# Ranking by use.  The counts are those of a text that writes 漢字 and 感じ
# ten times each, 紙 once, 橋 five times, 書か, 書き and 書く twice each,
# 石 twice, 海 five times and the verb form 生み ten times, and nothing else
# of the lexicon.
iconv -f UTF-8 -t EUC-JP >"$work/ranked.csv" <<'CSV'
漢字,1285,1285,4000,名詞,一般,*,*,*,*,漢字,カンジ,カンジ
感じ,1285,1285,5000,名詞,一般,*,*,*,*,感じ,カンジ,カンジ
幹事,1285,1285,3000,名詞,一般,*,*,*,*,幹事,カンジ,カンジ
換字,1285,1285,2000,名詞,一般,*,*,*,*,換字,カンジ,カンジ
加味,1285,1285,2000,名詞,一般,*,*,*,*,加味,カミ,カミ
紙,1285,1285,8000,名詞,一般,*,*,*,*,紙,カミ,カミ
端,1285,1285,2000,名詞,一般,*,*,*,*,端,ハシ,ハシ
橋,1285,1285,8000,名詞,一般,*,*,*,*,橋,ハシ,ハシ
クルマ,1285,1285,3000,名詞,一般,*,*,*,*,クルマ,クルマ,クルマ
車,1285,1285,6000,名詞,一般,*,*,*,*,車,クルマ,クルマ
医師,1285,1285,2000,名詞,一般,*,*,*,*,医師,イシ,イシ
石,1285,1285,8000,名詞,一般,*,*,*,*,石,イシ,イシ
石,1288,1288,8000,名詞,固有名詞,一般,*,*,*,石,イシ,イシ
書く,772,772,6000,動詞,自立,*,*,五段・カ行イ音便,基本形,書く,カク,カク
書か,772,772,6000,動詞,自立,*,*,五段・カ行イ音便,未然形,書く,カカ,カカ
書き,772,772,6000,動詞,自立,*,*,五段・カ行イ音便,連用形,書く,カキ,カキ
欠く,772,772,4000,動詞,自立,*,*,五段・カ行イ音便,基本形,欠く,カク,カク
欠か,772,772,4000,動詞,自立,*,*,五段・カ行イ音便,未然形,欠く,カカ,カカ
欠き,772,772,4000,動詞,自立,*,*,五段・カ行イ音便,連用形,欠く,カキ,カキ
生み,1285,1285,2000,名詞,一般,*,*,*,*,生み,ウミ,ウミ
生み,772,772,2000,動詞,自立,*,*,五段・マ行,連用形,生む,ウミ,ウミ
海,1285,1285,8000,名詞,一般,*,*,*,*,海,ウミ,ウミ
CSV
cat >"$work/counts.tsv" <<'TSV'
# zamoku word counts: surface, reading, count, part of speech
橋	はし	5	名詞
感じ	かんじ	10	名詞,一般
書か	かか	2	動詞
書き	かき	2	動詞
書く	かく	2	動詞
海	うみ	5	名詞
漢字	かんじ	10	名詞
生み	うみ	10	動詞
石	いし	2	名詞
紙	かみ	1	名詞
TSV
# Counts first: a few pretend uses, shared out by cost.
counts_first=(--model prior_uses=3 --model cost_scale=1000)
"$mkdict" --counts "$work/counts.tsv" "${counts_first[@]}" -o "$work/ranked.utf8" "$work/ranked.csv" 2>/dev/null ||
  fail "mkdict --counts failed"
# Equal counts go by cost, then the unused words by cost; one use stays
# behind a cheap unused word, five come before it; the katakana spelling of
# the reading comes after its kanji; a word the lexicon lists twice counts
# once; the okurigana entry adds up its inflected forms (two uses each lose
# to 欠, their sum wins); the uses of a verb form count for the verb, not
# for the noun written alike.
for line in \
  'かんじ /漢字/感じ/換字/幹事/' \
  'かみ /加味/紙/' \
  'はし /橋/端/' \
  'くるま /車/クルマ/' \
  'いし /医師/石/' \
  'かk /書/欠/' \
  'うみ /海/生み/'; do
  grep -qxF "$line" "$work/ranked.utf8" || fail "ranked: missing line: $line (got: $(grep "^${line%% *} " "$work/ranked.utf8"))"
done
"$mkdict" --counts "$work/counts.tsv" "${counts_first[@]}" -o "$work/ranked-again.utf8" "$work/ranked.csv" 2>/dev/null
cmp -s "$work/ranked.utf8" "$work/ranked-again.utf8" || fail "two ranked runs differ"
"$mkdict" --encoding sjis --counts "$work/counts.tsv" "${counts_first[@]}" -o "$work/ranked.sjis" "$work/ranked.csv" 2>/dev/null
cmp -s <(iconv -f SJIS -t UTF-8 "$work/ranked.sjis") "$work/ranked.utf8" || fail "ranked sjis differs from utf8"
for bad in '漢字\tかんじ\tmany\t名詞' '漢字\tかんじ\t3' '\tかんじ\t3\t名詞'; do
  printf "$bad\n" >"$work/bad.tsv"
  "$mkdict" --counts "$work/bad.tsv" -o "$work/bad.utf8" "$work/ranked.csv" 2>/dev/null && fail "malformed counts accepted: $bad"
  [ -e "$work/bad.utf8" ] && fail "malformed counts left an output: $bad"
done

# Everyday signals, where the counts are silent.  Each reading shows one
# rule: it would come out the other way round without it.
iconv -f UTF-8 -t EUC-JP >"$work/everyday.csv" <<'CSV'
川,1285,1285,8000,名詞,一般,*,*,*,*,川,カワ,カワ
皮,1285,1285,6000,名詞,一般,*,*,*,*,皮,カワ,カワ
日,1285,1285,7000,名詞,一般,*,*,*,*,日,ヒ,ヒ
比,1285,1285,6000,名詞,一般,*,*,*,*,比,ヒ,ヒ
鳥,1285,1285,8000,名詞,一般,*,*,*,*,鳥,トリ,トリ
肚裏,1285,1285,3000,名詞,一般,*,*,*,*,肚裏,トリ,トリ
道,1285,1285,6000,名詞,一般,*,*,*,*,道,ミチ,ミチ
美知,1288,1288,5000,名詞,固有名詞,人名,名,*,*,美知,ミチ,ミチ
蛙,1285,1285,7000,名詞,一般,*,*,*,*,蛙,カエ,カエ
変え,772,772,3000,動詞,自立,*,*,一段,連用形,変える,カエ,カエ
申し込み,1285,1285,5000,名詞,一般,*,*,*,*,申し込み,モウシコミ,モウシコミ
申込,1285,1285,5000,名詞,一般,*,*,*,*,申込,モウシコミ,モウシコミ
不,560,560,5000,接頭詞,名詞接続,*,*,*,*,不,フ,フ
府,1285,1285,5000,名詞,一般,*,*,*,*,府,フ,フ
CSV
printf '%s\n' '不	ふ	40	接頭詞' '府	ふ	10	名詞' >"$work/everyday-counts.tsv"
printf '%s\n' '# reading, spelling, mark, rank, cost, affix cost' \
  'かわ	川	P	-	-	-' 'ひ	日	-	1	-	-' 'ひ	比	-	1000	-	-' 'とり	鳥	-	-	3000	-' >"$work/signals.tsv"
"$mkdict" --counts "$work/everyday-counts.tsv" --signals "$work/signals.tsv" -o "$work/everyday.utf8" \
  "$work/everyday.csv" 2>/dev/null || fail "mkdict --signals failed"
# The common-word mark (川), the kanji's frequency rank (日), the balanced
# cost (鳥), a name after a common noun (道), a verb form alone after a noun
# (蛙), fewer kana on a tie (申込), an affix's uses counting for less (府).
for line in 'かわ /川/皮/' 'ひ /日/比/' 'とり /鳥/肚裏/' 'みち /道/美知/' 'かえ /蛙/変え/' \
  'もうしこみ /申込/申し込み/' 'ふ /府/不/'; do
  grep -qxF "$line" "$work/everyday.utf8" || fail "everyday: missing line: $line (got: $(grep "^${line%% *} " "$work/everyday.utf8"))"
done
for bad in 'かわ	川	Q	-	-	-' 'ひ	日	-	0	-	-' 'ひ	日	-	9999	-	-' 'とり	鳥	-	-	cheap	-' 'とり	鳥	-	-	-'; do
  printf '%s\n' "$bad" >"$work/bad-signals.tsv"
  "$mkdict" --signals "$work/bad-signals.tsv" -o "$work/bad.utf8" "$work/everyday.csv" 2>/dev/null &&
    fail "malformed signals accepted: $bad"
  [ -e "$work/bad.utf8" ] && fail "malformed signals left an output: $bad"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
