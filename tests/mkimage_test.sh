#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The image compiler takes its input's encoding from the bytes: a small
# dictionary in each encoding gives, without --encoding, the same image as
# with it.  A file not in the encoding given, one in none of the three, one
# that could be EUC-JP or Shift_JIS alike, and files in different encodings
# are refused with a message and status 1, leaving the output as it was.
# The images are the bytes this version of the tool makes for these files,
# and --check passes them and refuses one with a damaged index, record or
# reading order.
#   mkimage_test.sh path/to/zamoku-mkimage
set -uo pipefail
mkimage=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/dict.utf8" <<'DICT'
;; a small dictionary
かんじ /漢字/感じ/
かk /書/
DICT
iconv -f UTF-8 -t EUC-JP "$work/dict.utf8" >"$work/dict.eucjp"
iconv -f UTF-8 -t SJIS "$work/dict.utf8" >"$work/dict.sjis"
printf 'abc /ABC/\n' >"$work/ascii.dict"

# Detected, the image is the one --encoding makes.
for enc in utf8 eucjp sjis; do
  "$mkimage" --encoding "$enc" -o "$work/given.$enc.img" "$work/dict.$enc" || fail "--encoding $enc failed"
  "$mkimage" -o "$work/found.$enc.img" "$work/dict.$enc" || fail "the $enc dictionary was refused"
  cmp -s "$work/given.$enc.img" "$work/found.$enc.img" || fail "the $enc dictionary was not read as $enc"
done
cmp -s "$work/given.utf8.img" "$work/given.eucjp.img" && fail "the images of two encodings are alike: the check above shows nothing"
# The images of the small dictionary, as the tool made them when it laid the
# whole image out in memory: the streamed writer must not change a byte.
# Version 2 (the reading order after the records) changed them.
while read -r enc sum; do
  got=$(sha256sum "$work/given.$enc.img" | cut -c1-64)
  [ "$got" = "$sum" ] || fail "the $enc image is not the one the tool has always made: $got"
done <<'SUMS'
utf8 6cf49916a0965659c2767a8f33dbcf36c65ed26faa924ac4882f919eafdb85f1
eucjp 31b50e2ca037294f736d166c72ef07cb33ccb6bc5aaaa4636b735efdeec0d17b
sjis 14b1a692d92372db0f1e0b109a444c0202de20b6d36ff5fd7d55a0b7c6b08c53
SUMS

# --check: a sound image passes; one byte changed in the index (which a load
# no longer reads), in a record or in the reading order (the last two words,
# one for each reading), or the order's two places swapped, fails with status
# 1 and a message.
out=$("$mkimage" --check "$work/given.utf8.img" "$work/given.sjis.img") || fail "--check refused sound images: $out"
grep -qF "$work/given.utf8.img: sound, 2 readings" <<<"$out" || fail "--check did not say the image is sound: $out"
size=$(stat -c %s "$work/given.utf8.img")
order=$((size - 8))
# what | offset | the bytes written there
damage=$(cat <<CASES
the first slot|72|\x5a
the last record's last candidate|$((order - 8))|\x5a
the reading order's first place|$order|\x5a
the reading order's last place, past the records|$((order + 6))|\x7f
the reading order's places swapped|$order|$(od -An -tx1 -j $((order + 4)) -N4 "$work/given.utf8.img" | sed 's/ /\\x/g')$(od -An -tx1 -j "$order" -N4 "$work/given.utf8.img" | sed 's/ /\\x/g')
CASES
)
while IFS='|' read -r what offset bytes; do
  cp "$work/given.utf8.img" "$work/damaged.img"
  printf "$bytes" | dd of="$work/damaged.img" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$work/given.utf8.img" "$work/damaged.img" && fail "$what: the damage changed nothing"
  out=$("$mkimage" --check "$work/given.utf8.img" "$work/damaged.img" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "--check passed an image with $what damaged (status $status): $out"
  grep -qF "$work/damaged.img: a damaged dictionary image" <<<"$out" || fail "--check did not name the damage to $what: $out"
done <<<"$damage"
out=$("$mkimage" --check "$work/dict.utf8" 2>&1) && fail "--check passed a text file"
grep -qF "no dictionary image" <<<"$out" || fail "--check took a text file for an image: $out"

# ASCII alone is UTF-8; beside an EUC-JP file it is EUC-JP as well.
"$mkimage" --encoding utf8 -o "$work/ascii.given.img" "$work/ascii.dict" || fail "--encoding utf8 on ASCII failed"
"$mkimage" -o "$work/ascii.found.img" "$work/ascii.dict" || fail "an ASCII dictionary was refused"
cmp -s "$work/ascii.given.img" "$work/ascii.found.img" || fail "an ASCII dictionary was not read as UTF-8"
"$mkimage" --encoding eucjp -o "$work/mixed.given.img" "$work/ascii.dict" "$work/dict.eucjp" || fail "ASCII and EUC-JP given"
"$mkimage" -o "$work/mixed.found.img" "$work/ascii.dict" "$work/dict.eucjp" || fail "ASCII and EUC-JP refused"
cmp -s "$work/mixed.given.img" "$work/mixed.found.img" || fail "ASCII then EUC-JP was not read as EUC-JP"

# Refusals: status 1, a message naming the file, the old output kept.
printf '\xE0\xA1 /\xE0\xA2/\n' >"$work/both.dict"    # a kanji in EUC-JP and in Shift_JIS
printf '\xFF\xFE /x/\n' >"$work/none.dict"
# options | what the message says
cases=$(cat <<CASES
--encoding eucjp $work/dict.utf8|$work/dict.utf8: not EUC-JP: line 2, byte 1 (0xE3) starts no character; it reads as UTF-8 (--encoding utf8)
--encoding utf8 $work/dict.eucjp|$work/dict.eucjp: not UTF-8: line 2, byte 1 (0xA4)
--encoding sjis $work/dict.eucjp|it reads as EUC-JP (--encoding eucjp)
--encoding eucjp $work/dict.sjis|it reads as Shift_JIS (--encoding sjis)
--encoding utf8 $work/both.dict|not UTF-8: line 1, byte 1 (0xE0)
$work/none.dict|$work/none.dict: neither UTF-8, EUC-JP nor Shift_JIS
$work/both.dict|read as EUC-JP or Shift_JIS alike: give --encoding
$work/dict.utf8 $work/dict.eucjp|$work/dict.eucjp: reads as EUC-JP, the files before it as UTF-8
$work/ascii.dict $work/dict.sjis $work/dict.eucjp|$work/dict.eucjp: reads as EUC-JP, the files before it as Shift_JIS
$work/given.utf8.img|an image already, not a text dictionary
CASES
)
while IFS='|' read -r options message; do
  printf 'old\n' >"$work/out.img"
  cp "$work/out.img" "$work/old.img"
  # shellcheck disable=SC2086  # the options are words
  out=$("$mkimage" -o "$work/out.img" $options 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "'$options' exited with $status, not 1: $out"
  grep -qF -- "$message" <<<"$out" || fail "'$options' did not say '$message': $out"
  cmp -s "$work/out.img" "$work/old.img" || fail "'$options' changed the output"
done <<<"$cases"

# The two readings of the ambiguous file, each when asked for.
for enc in eucjp sjis; do
  "$mkimage" --encoding "$enc" -o "$work/both.$enc.img" "$work/both.dict" || fail "--encoding $enc refused both.dict"
done

"$mkimage" --help | grep -qF 'UTF-8 when' || fail "--help does not say how the encoding is found"
"$mkimage" --encoding latin1 -o "$work/x.img" "$work/dict.utf8" 2>/dev/null
[ $? -eq 2 ] || fail "an unknown encoding is not a usage error"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
