#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The SDL demo in a real window: under Xvfb, xdotool types a sentence with a
# conversion, a candidate page, a registration and a cancel as X key events,
# enters it, starts a second line and quits.  The demo's report must hold
# the sentence, the same as the terminal demo commits for the same keys; the
# registered word must be in the user dictionary; and the screenshot taken
# on exit must match the reference image within a tolerance.  The data
# errors must end the demo with one line and status 1.  With --pad, mouse
# clicks on the kana board type a sentence with a completion, a conversion
# with a candidate chosen and a registration, and the test build's pad
# script types another with joystick events.
#   demo_sdl.sh zamoku-sdl zamoku-term DATA_DIR REFERENCE.png [ZAMOKU-SDL-PAD-TEST]
# The screenshot is left as zamoku-sdl-actual.png in the working directory
# (with zamoku-sdl-diff.png when it differs); copy it over the reference when
# the window is meant to look different.  Exits 77 (skipped) without Xvfb or
# xdotool.
set -uo pipefail
sdl=$1 term=$2 data=$3 reference=$4 pad_test=${5:-}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
for tool in convert compare; do
  command -v "$tool" >/dev/null || { echo "FAIL: ImageMagick's $tool is not installed"; exit 1; }
done

# Pinned so that the picture is the same on every machine.
font=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
[ -f "$font" ] || { echo "FAIL: $font is missing (fonts-vlgothic)"; exit 1; }
# A later --rules, --font or --size replaces the pinned one; a --dict adds.
pinned=(--rules "$data/romkana.utf8" --dict "$data/starter.dict.utf8" --font "$font" --font-size 20
  --size 640x170)

work=$(mktemp -d)
xvfb_pid=
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
  # Waited for, so that its socket is gone before another server takes the number.
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- errors: one line on stderr and status 1 ---------------------------------

# Runs the demo and checks for status 1 and one line that says the given text.
expect_error() {
  local want=$1 out status
  shift
  out=$("$@" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "'$*' exited with $status, not 1: $out"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "'$*' said more than one line: $out"
  grep -qF -- "$want" <<<"$out" || fail "'$*' did not say '$want': $out"
}

printf 'not a font\n' >"$work/bad.ttf"
expect_error "no display" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$sdl" --font "$font"
expect_error "no display" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$sdl" --check-display
# An empty DISPLAY is none either: SDL must not fall back to drawing in the terminal.
expect_error "no display" env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY= "$sdl" --font "$font"
expect_error "cannot open font $work/missing.ttf" "$sdl" "${pinned[@]}" --font "$work/missing.ttf"
expect_error "cannot open font $work/bad.ttf" "$sdl" "${pinned[@]}" --font "$work/bad.ttf"
expect_error "cannot read rule file $work/missing.rules" "$sdl" "${pinned[@]}" --rules "$work/missing.rules"
expect_error "cannot read dictionary $work/missing.dict" "$sdl" "${pinned[@]}" --dict "$work/missing.dict"
mkdir "$work/dir"   # opens like an empty file, but cannot be read
expect_error "cannot read dictionary $work/dir" "$sdl" "${pinned[@]}" --dict "$work/dir"
expect_error "cannot read rule file $work/dir" "$sdl" "${pinned[@]}" --rules "$work/dir"

# --- a session in a window ---------------------------------------------------

# A server of our own on a display number no other server holds: Xvfb
# takes the number's lock file first and exits when another has it, so a
# display that answers while our server still runs is ours.  Starts from
# this script are also taken one at a time.  Xvfb's options follow the number.
start_xvfb() {
  local n=$1
  shift
  Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp "$@" 2>"$work/xvfb.log" 9>&- &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    if xdotool getdisplaygeometry >/dev/null 2>&1; then
      sleep 0.2
      kill -0 "$xvfb_pid" 2>/dev/null && return 0
      return 1
    fi
    sleep 0.1
  done
  return 1
}
start_server() {
  local started=false
  exec 9>/tmp/zamoku-test-xvfb.lock
  for attempt in $(seq 10); do
    flock 9
    start_xvfb $((100 + ($$ + attempt * 37) % 800)) "$@" && started=true
    flock -u 9
    $started && break
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  done
  exec 9>&-
  $started || { echo "FAIL: Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
}
stop_server() {
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# Without -noreset the server resets whenever its last client leaves, and
# turns the next one away meanwhile: the demo must still find the display
# on every check, one right after another, as scripts/demo checks and then
# starts the window.
start_server
for i in $(seq 40); do
  "$sdl" --check-display 2>"$work/check.log" ||
    { fail "check $i of a server that resets found no display: $(cat "$work/check.log")"; break; }
done
stop_server

# The session's server does not reset, so that the window test does not
# depend on the demo's retry.
start_server -noreset
"$sdl" --check-display || { echo "FAIL: --check-display found no display on $DISPLAY"; cat "$work/xvfb.log"; exit 1; }

# 私は, 後世 picked from the candidate page (A), に, ざもく registered as
# ザモク typed in katakana, と, 漢字 after cancelling 感じ, を, 書く; RET
# enters the line.  Then これは and かん stepped onto its candidate page,
# left open for the screenshot.
sentence='W a t a s h i SPC h a K o u s e i SPC SPC SPC SPC SPC a n i Z a m o k u SPC q z a m o k u RET'
sentence+=' t o K a n j i SPC SPC C-g SPC RET w o K a K u RET RET'
second_line='k o r e h a K a n SPC SPC SPC SPC SPC'
expected='私は後世にザモクと漢字を書く'

# The library's key names as X key names.
xkeys() {
  local k
  for k in "$@"; do
    case $k in
      SPC) echo space ;;
      RET) echo Return ;;
      C-?) echo "ctrl+${k#C-}" ;;
      *) echo "$k" ;;
    esac
  done
}

# Starts the window demo with the user dictionary, report and screenshot
# files given, and focuses its window once it appears.
start_demo() {
  "$sdl" "${pinned[@]}" --user-dict "$1" --report "$2" --screenshot "$3" >"$work/sdl.log" 2>&1 &
  demo_pid=$!
  local win
  win=$(timeout 20 xdotool search --sync --name '^zamoku-sdl$' | head -1)
  [ -n "$win" ] || { echo "FAIL: no window appeared:"; cat "$work/sdl.log"; exit 1; }
  xdotool windowfocus --sync "$win"
}

# Waits for the demo to end; its exit status in status.
reap_demo() {
  wait "$demo_pid"
  status=$?
  demo_pid=
}

# Waits up to 20 s for the demo to quit by itself (killing it if it does
# not) and fails unless it exited with 0; WHAT names it, LOG is its output.
wait_quit() {
  local what=$1 log=$2
  for _ in $(seq 200); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$demo_pid" 2>/dev/null; then
    fail "$what did not quit"
    kill "$demo_pid"
  fi
  reap_demo
  [ "$status" -eq 0 ] || fail "$what exited with $status: $(cat "$log")"
}

start_demo "$work/user.dict" "$work/report.txt" "$work/shot.bmp"
read -ra typed <<<"$sentence $second_line"
mapfile -t x_typed < <(xkeys "${typed[@]}")
xdotool key --delay 40 "${x_typed[@]}" ctrl+q
wait_quit "the demo, on C-q," "$work/sdl.log"

report=$(cat "$work/report.txt" 2>/dev/null)
[ "$report" = "$expected" ] || fail "the demo entered '$report', not '$expected'"
term_line=$("$term" --rules "$data/romkana.utf8" --dict "$data/starter.dict.utf8" --keys "$sentence" | head -1)
[ "$term_line" = "$report" ] || fail "the terminal demo committed '$term_line' for the same keys, the window '$report'"
grep -qxF 'ざもく /ザモク/' "$work/user.dict" 2>/dev/null || fail "the registered word was not saved: $(cat "$work/user.dict" 2>&1)"

# SIGTERM ends the session as a quit key does: the line entered and the
# word learnt are written.  F12's screenshot shows when the keys before it
# have been handled.
start_demo "$work/term.dict" "$work/term.txt" "$work/term.bmp"
xdotool key --delay 40 K a n j i space space Return Return F12
for _ in $(seq 200); do
  [ -s "$work/term.bmp" ] && break
  sleep 0.1
done
kill -TERM "$demo_pid"
reap_demo
[ "$status" -eq 0 ] || fail "the demo exited with $status on SIGTERM: $(cat "$work/sdl.log")"
[ "$(cat "$work/term.txt" 2>/dev/null)" = '感じ' ] || fail "on SIGTERM the report held '$(cat "$work/term.txt" 2>&1)', not 感じ"
grep -qxF 'かんじ /感じ/' "$work/term.dict" 2>/dev/null || fail "on SIGTERM the user dictionary was not saved"

# --- the kana board ----------------------------------------------------------

# The board's first cell and the cells' size, as the demo prints them.
start_pad_demo() {
  local bin=$1
  shift
  "$bin" "${pinned[@]}" --size 640x420 --pad "$@" >"$work/pad.log" 2>&1 &
  demo_pid=$!
  for _ in $(seq 100); do
    grep -q '^board at' "$work/pad.log" 2>/dev/null && break
    sleep 0.1
  done
  read -r board_x board_y cell_w cell_h < <(sed -n 's/^board at \([0-9]*\),\([0-9]*\) cells \([0-9]*\)x\([0-9]*\)$/\1 \2 \3 \4/p' "$work/pad.log")
  [ -n "${cell_h:-}" ] || { echo "FAIL: the pad demo gave no board geometry:"; cat "$work/pad.log"; exit 1; }
  pad_win=$(timeout 20 xdotool search --sync --name '^zamoku-sdl$' | head -1)
  [ -n "$pad_win" ] || { echo "FAIL: no pad window appeared"; exit 1; }
}
# Clicks the middle of a cell: COLUMN,ROW; row 5 is the extra row, its cells two wide.
tap() {
  local c=${1%,*} r=${1#*,} x y
  if [ "$r" -ge 5 ]; then x=$((board_x + c * 2 * cell_w + cell_w)); else x=$((board_x + c * cell_w + cell_w / 2)); fi
  y=$((board_y + r * cell_h + cell_h / 2))
  xdotool mousemove --window "$pad_win" "$x" "$y" click 1
  sleep 0.1
}

# わたし and its completion 私; は committed; かんじ converted, its second
# candidate 感じ; にほ and its third completion 日本語; ざもく converted,
# without candidates, registered as ザモク typed on the katakana page; OK
# with nothing pending enters the line.
# F12 takes the board's picture with にほ's completions on show.
taps='9,0 3,0 2,1 0,5  5,0 11,1  1,0 9,2 10,0 2,1 11,0 1,5  4,1 5,4'
more_taps='2,5  10,0 2,0 6,4 1,2 11,0  11,4 10,0 2,0 6,4 1,2 11,1  11,4 11,4 11,1'
start_pad_demo "$sdl" --user-dict "$work/pad.dict" --report "$work/pad.txt" --screenshot "$work/pad.bmp"
for t in $taps; do tap "$t"; done
xdotool key --window "$pad_win" F12
for _ in $(seq 100); do
  [ -s "$work/pad.bmp" ] && break
  sleep 0.1
done
sleep 0.2
cp "$work/pad.bmp" "$work/pad-board.bmp" 2>/dev/null
for t in $more_taps; do tap "$t"; done
xdotool key --window "$pad_win" ctrl+q
wait_quit "the pad demo" "$work/pad.log"
[ "$(cat "$work/pad.txt" 2>/dev/null)" = '私は感じ日本語ザモク' ] ||
  fail "the board's clicks entered '$(cat "$work/pad.txt" 2>&1)', not 私は感じ日本語ザモク"
grep -qxF 'ざもく /ザモク/' "$work/pad.dict" 2>/dev/null || fail "the word registered on the board was not saved"
grep -qxF 'にほんご /日本語/' "$work/pad.dict" 2>/dev/null || fail "the completion chosen was not learnt"

# A pad, as the test build pushes its events: あ, six right and three down
# to め, convert to 雨 and commit; the stick left twice to ね, typed and
# committed as kana; start enters the line.
if [ -n "$pad_test" ]; then
  {
    echo 'button 0'
    for _ in 1 2 3 4 5 6; do printf 'hat right\nhat center\n'; done
    for _ in 1 2 3; do printf 'hat down\nhat center\n'; done
    printf 'button 0\nbutton 2\nbutton 3\n'
    for _ in 1 2; do printf 'axis 0 -20000\naxis 0 0\n'; done
    printf 'button 0\nbutton 3\nbutton 7\nwait 200\nquit\n'
  } >"$work/pad.script"
  start_pad_demo "$pad_test" --user-dict "$work/pad2.dict" --report "$work/pad2.txt" --pad-script "$work/pad.script"
  wait_quit "the pad demo" "$work/pad.log"
  [ "$(cat "$work/pad2.txt" 2>/dev/null)" = '雨ね' ] ||
    fail "the pad's events entered '$(cat "$work/pad2.txt" 2>&1)', not 雨ね"
fi

# --- the screenshot ----------------------------------------------------------

# Compares the picture SHOT (a BMP) with REFERENCE, keeping the picture as
# NAME-actual.png and, when they differ, the difference as NAME-diff.png in
# the current directory; WHAT names the picture in a failure.  Pixels
# further apart than the fuzz count as different.  The text is drawn without
# anti-aliasing, so the picture is exact where the font and FreeType are the
# same; the few pixels allowed are fewer than a cursor's underline or the
# strokes that tell one kanji from another.
compare_picture() {
  local what=$1 shot=$2 reference=$3 name=$4 differing
  local actual=$PWD/$name-actual.png diff_image=$PWD/$name-diff.png
  rm -f "$actual" "$diff_image"
  if ! convert "$shot" "$actual"; then
    fail "no $what was saved"
    return
  fi
  differing=$(compare -metric AE -fuzz 8% "$reference" "$actual" "$work/$name-diff.png" 2>&1)
  if ! [[ $differing =~ ^[0-9]+$ ]] || [ "$differing" -gt 16 ]; then
    cp "$work/$name-diff.png" "$diff_image" 2>/dev/null
    fail "the $what $actual differs from $reference: $differing pixels"
  fi
}

compare_picture screenshot "$work/shot.bmp" "$reference" zamoku-sdl
compare_picture "board's picture" "$work/pad-board.bmp" "${reference%.png}-pad.png" zamoku-sdl-pad  # each SDL draws its own

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "ok"
