#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The terminal demo at a real terminal: tmux types into it and reads the
# screen back.  One run edits a line and quits with C-q, another is ended
# by SIGTERM; both must put the terminal back and write the user dictionary.
# At 80 columns the help lines are whole.
# The starter dictionary is named, so that the IPADIC one, when built, adds
# no candidates.
#   demo_tmux.sh path/to/zamoku-term DATA_DIR
# Exits 77 (skipped) without tmux.
set -euo pipefail
bin=$1 data=$2
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

export TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 SHELL=/bin/sh
work=$(mktemp -d)
socket="$work/tmux.socket"  # in the scratch directory, so that it goes with it
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# Starts the demo in a session of its own.  The inner shell records the
# demo's pid (exec keeps it); the outer one records, after the demo ends,
# the terminal's settings and then the demo's exit status.
start() {
  local name=$1 width=${2:-120}
  cat >"$work/$name.sh" <<EOF
sh -c 'echo \$\$ >"$work/$name.pid"; exec "\$0" "\$@"' "$bin" --dict "$data/starter.dict.utf8" --user-dict "$work/$name.dict"
status=\$?
stty -a >"$work/$name.stty"
echo \$status >"$work/$name.status"
EOF
  tmux -u -S "$socket" -f /dev/null new-session -d -s "$name" -x "$width" -y 10 "sh $work/$name.sh"
}

screen() { tmux -S "$socket" capture-pane -p -t "$1" 2>/dev/null || true; }

# Polls for up to ten seconds: a sanitizer build starts slowly.
wait_for_screen() {
  local name=$1 text=$2
  for _ in $(seq 200); do
    screen "$name" | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  echo "FAIL: '$text' did not appear; the screen was:"
  screen "$name"
  exit 1
}

wait_for_file() {
  for _ in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "FAIL: $1 was not written"
  exit 1
}

keys() { tmux -S "$socket" send-keys -t "$@"; }

# Checks that the demo ended with the given status, left the terminal in
# canonical mode with echo, and wrote its user dictionary.
check_exit() {
  local name=$1 want=$2
  wait_for_file "$work/$name.status"
  local status
  status=$(cat "$work/$name.status")
  [ "$status" = "$want" ] || { echo "FAIL: $name exited with $status, not $want"; exit 1; }
  grep -qE '(^| )icanon( |$)' "$work/$name.stty" && grep -qE '(^| )echo( |$)' "$work/$name.stty" \
    || { echo "FAIL: $name left the terminal raw:"; cat "$work/$name.stty"; exit 1; }
  [ -f "$work/$name.dict" ] || { echo "FAIL: $name wrote no user dictionary"; exit 1; }
}

start edit
wait_for_screen edit 'C-q quits'
keys edit k a n j i
wait_for_screen edit '[kakutei] かんじ|'
keys edit C-b
wait_for_screen edit '[kakutei] かん|じ'
keys edit Left
wait_for_screen edit '[kakutei] か|んじ'
keys edit Right C-a C-Space C-e M-w C-y   # copy the whole line and yank it at its end
wait_for_screen edit '[kakutei] かんじかんじ|'
keys edit BSpace q k
wait_for_screen edit '[kakutei katakana] かんじかんk|'   # the cursor follows pending romaji
keys edit a
wait_for_screen edit '[kakutei katakana] かんじかんカ|'
keys edit C-q
check_exit edit 0

start convert   # conversion, registration in the minibuffer line, learning
wait_for_screen convert 'C-q quits'
keys convert K a n j i Space
wait_for_screen convert '[active] ▼漢字|'
keys convert Space Enter
wait_for_screen convert '[kakutei] 感じ|'
keys convert H o g e Space f u g a
wait_for_screen convert 'ふが|'
keys convert Enter
wait_for_screen convert '[kakutei] 感じふが|'
keys convert C-q
check_exit convert 0
grep -qxF 'かんじ /感じ/' "$work/convert.dict" || { echo "FAIL: the commit was not saved"; exit 1; }
grep -qxF 'ほげ /ふが/' "$work/convert.dict" || { echo "FAIL: the registered word was not saved"; exit 1; }

# The terminal does not wrap long lines: at 80 columns the help must be
# whole, the quit key with it.
start narrow 80
wait_for_screen narrow 'C-q quits'
for line in 'Upper case starts a reading, SPC converts, RET commits, C-g cancels.' \
  'q katakana, l latin (C-j ends it); C-c or C-q quits.'; do
  screen narrow | grep -qxF -- "$line" || { echo "FAIL: the help line '$line' is not whole at 80 columns:"; screen narrow; exit 1; }
done
keys narrow C-q
check_exit narrow 0

start signal
wait_for_screen signal 'C-q quits'
keys signal a
wait_for_screen signal '[kakutei] あ|'
kill -TERM "$(cat "$work/signal.pid")"
check_exit signal 143
echo "ok"
