#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The word counter on a small text in each form it reads: an HTML page
# (scripts, the head, navigation and comments left out, entities decoded),
# a compressed manual page (requests and escapes left out) and plain text
# (a word wrapped across lines joined again).  Kana written as read is not
# counted, a link in a directory is not counted again, and the order the
# files are named in changes no byte.
#   countwords_test.sh path/to/countwords
set -uo pipefail
countwords=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/texts"
cat >"$work/texts/page.html" <<'HTML'
<html><head><title>表題</title><script>var 漢字 = "紙";</script></head>
<body><div class="navheader"><a href="x">前へ</a> 次へ</div>
<p>紙に<b>漢字</b>を書く。</p><!-- 車 in a comment -->
<p>橋&amp;車</p><p>&#x77F3;</p></body></html>
HTML
printf '.TH X 1\n.SH 名前\n\\fB漢字\\fR を書く\n.\\" 紙 in a comment\n' | gzip >"$work/texts/x.1.gz"
printf '紙と漢\n字\n' >"$work/texts/note.txt"
printf 'not a text\n' >"$work/texts/image.png"
ln -s x.1.gz "$work/texts/y.1.gz"  # another name for the same page

t=$work/texts
"$countwords" -o "$work/counts.tsv" "$t/page.html" "$t/x.1.gz" "$t/note.txt" 2>/dev/null || fail "countwords failed"
for line in '漢字	かんじ	3	名詞' '紙	かみ	2	名詞' '書く	かく	2	動詞' '石	いし	1	名詞' '名前	なまえ	1	名詞' \
  '橋	はし	1	名詞'; do
  grep -qxF "$line" "$work/counts.tsv" || fail "missing line: $line"
done
for word in 表題 前 次 を に と; do
  grep -q "^$word	" "$work/counts.tsv" && fail "counted $word"
done
grep -v '^#' "$work/counts.tsv" | grep -vqE '^[^	]+	[^	]+	[0-9]+	[^	,]+$' && fail "a line out of format"

"$countwords" -o "$work/reversed.tsv" "$t/note.txt" "$t/x.1.gz" "$t/page.html" 2>/dev/null
cmp -s "$work/counts.tsv" "$work/reversed.tsv" || fail "the order of the files changed the counts"
"$countwords" -o "$work/walked.tsv" "$t" 2>/dev/null
cmp -s "$work/counts.tsv" "$work/walked.tsv" || fail "a directory walk differs from its files"
"$countwords" --pos -o "$work/pos.tsv" "$t" 2>/dev/null
grep -qxF '漢字	かんじ	3	名詞,一般' "$work/pos.tsv" || fail "--pos: no subdivision for 漢字"

"$countwords" -o "$work/x" "$t/missing.html" 2>/dev/null && fail "a missing input succeeded"
[ -e "$work/x" ] && fail "a failed run left an output"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
