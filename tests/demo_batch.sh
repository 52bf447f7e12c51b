#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The terminal demo's batch mode: key scripts give the expected committed
# line, display string, minibuffer and mode in every encoding, and the
# options and their errors behave.  The expected results are those of the
# starter dictionary, named each time: the IPADIC one, which the demo also
# loads when it was built, would add candidates.
#   demo_batch.sh path/to/zamoku-term DATA_DIR
set -uo pipefail
bin=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# keys | committed line | display string | minibuffer | mode
cases=$(cat <<'EOF'
k a n j i|かんじ|かんじ||kakutei
k a n j i C-b C-b x|かんじ|かxんじ||kakutei
k||k||kakutei
n||n||kakutei
k y a n n|きゃん|きゃん||kakutei
q k a q k a|カか|カか||kakutei
k a SPC k i|か き|か き||kakutei
a i u BS|あい|あい||kakutei
a i u C-h C-h|あ|あ||kakutei
a i u C-b DEL|あい|あい||kakutei
a i u C-a C-d|いう|いう||kakutei
a i u LEFT LEFT RIGHT k|あいう|あいkう||kakutei
a i u C-a C-f C-e C-b k|あいう|あいkう||kakutei
a i u C-a C-SPC C-f C-w C-e C-y|いうあ|いうあ||kakutei
a i C-a C-SPC C-e M-w C-y|あいあい|あいあい||kakutei
K a n j i||▽かんじ||henkan-on
K a n j i SPC||▼漢字||active
K a n j i SPC SPC RET|感じ|感じ||kakutei
K a n j i SPC x||▼漢字||active
K a n j i SPC a|漢字あ|漢字あ||kakutei
K o u s e i SPC SPC SPC SPC||▼校正||active
K o u s e i SPC SPC SPC SPC SPC||▼|A:後世 |active
K o u s e i SPC SPC SPC SPC s|校正|校正s||kakutei
K a K u||▼書く||active
M i R u RET|見る|見る||kakutei
K a n q|カン|カン||kakutei
K C-g||||kakutei
A m e SPC SPC||▼飴||active
H o g e SPC||▽ほげ||henkan-on
H o g e SPC f u g a||▽ほげ|ふが|henkan-on
H o g e SPC f u g a RET|ふが|ふが||kakutei
H o g e SPC C-g||▽ほげ||henkan-on
H o g e SPC P i y o SPC k a RET RET|か|か||kakutei
l H e l l o C-j|Hello|Hello||kakutei
L A b C-j|Ａｂ|Ａｂ||kakutei
/ a b c||▽abc||abbrev
EOF
)

while IFS='|' read -r keys line display mini mode; do
  expected=$(printf '%s\n' "$line" "$display" "$mini" "$mode")
  for enc in utf8 eucjp sjis; do
    if ! actual=$("$bin" --encoding "$enc" --dict "$data/starter.dict.$enc" --keys "$keys" 2>&1); then
      fail "[$enc] '$keys' exited with $?: $actual"
    elif [ "$actual" != "$expected" ]; then
      fail "[$enc] '$keys'"
      diff <(echo "$expected") <(echo "$actual")
    fi
  done
done <<<"$cases"

# Runs the demo and checks its exit status and that the given text is in
# its output (stdout and stderr together).
expect() {
  local want_status=$1 want_text=$2 out status
  shift 2
  out=$("$bin" "$@" 2>&1)
  status=$?
  [ "$status" -eq "$want_status" ] || fail "'$*' exited with $status, not $want_status: $out"
  grep -qF -- "$want_text" <<<"$out" || fail "'$*' did not say '$want_text': $out"
}

expect 0 '--user-dict PATH' --help
expect 2 'Usage:' --bogus
expect 2 "unknown key 'FOO'" --keys 'k FOO a'
expect 2 "unknown key 'C-'" --keys 'C-'
expect 2 "unknown encoding 'latin1'" --encoding latin1 --keys a
expect 2 "unexpected argument 'extra'" --keys a extra
expect 1 "$work/missing.rules" --rules "$work/missing.rules" --keys a
expect 1 "$work/missing.dict" --dict "$work/missing.dict" --keys a

# A rule file of one's own replaces the shipped one.
printf 'k\t\tン\tん\n' >"$work/own.rules"
expect 0 'んん' --rules "$work/own.rules" --keys 'k a k'

starter=(--dict "$data/starter.dict.utf8")

# The user dictionary is created when missing and keeps what it held.
"$bin" "${starter[@]}" --user-dict "$work/new.dict" --keys a >/dev/null || fail "run with a new user dictionary"
[ -f "$work/new.dict" ] || fail "the user dictionary was not created"
printf 'てすと /試験/テスト/\n' >"$work/user.dict"
"$bin" "${starter[@]}" --user-dict "$work/user.dict" --keys a >/dev/null || fail "run with a user dictionary"
grep -qxF 'てすと /試験/テスト/' "$work/user.dict" || fail "the user dictionary lost its entry: $(cat "$work/user.dict")"

# What is committed is learnt: saved on exit, offered first at the next start.
"$bin" "${starter[@]}" --user-dict "$work/learn.dict" --keys 'K a n j i SPC SPC RET' >/dev/null || fail "run that learns"
grep -qxF 'かんじ /感じ/' "$work/learn.dict" || fail "the commit was not saved: $(cat "$work/learn.dict")"
out=$("$bin" "${starter[@]}" --user-dict "$work/learn.dict" --keys 'K a n j i SPC' | sed -n 2p)
[ "$out" = "▼感じ" ] || fail "the learnt candidate is not offered first: $out"
"$bin" "${starter[@]}" --user-dict "$work/learn.dict" --keys 'H o g e SPC f u g a RET' >/dev/null || fail "run that registers"
out=$("$bin" "${starter[@]}" --user-dict "$work/learn.dict" --keys 'H o g e SPC' | sed -n 2p)
[ "$out" = "▼ふが" ] || fail "the registered word is not offered: $out"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
