#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The command table generator refuses a table it would build wrongly: each
# case is a small table with one fault, and the message it must give.
#   usage: gen_command_table_test.sh GEN_COMMAND_TABLE
set -euo pipefail
gen=${1:?usage: gen_command_table_test.sh GEN_COMMAND_TABLE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

good='yank
  kakutei yank_on_j_kakutei_mode
do-nothing
bind C-y yank'
printf '%s\n' "$good" >"$work/good.tbl"
"$gen" "$work/good.tbl" "$work"
grep -qxF '{"C-y", 0},' "$work/command_defaults" || { echo "the binding of a good table is not written"; exit 1; }

fail=0
while IFS='|' read -r what message table; do
    printf '%b\n' "$table" >"$work/bad.tbl"
    if out=$("$gen" "$work/bad.tbl" "$work" 2>&1); then
        echo "not refused: $what"
        fail=1
    elif ! grep -qF -- "$message" <<<"$out"; then
        echo "refused for another reason: $what: $out"
        fail=1
    fi
done <<'CASES'
no row to unbind keys with|no "do-nothing" command|yank\n  kakutei yank_on_j_kakutei_mode
an unbinding row that runs something|"do-nothing" must leave every mode empty|do-nothing\n  latin yank_on_latin_mode
a command named twice|command "yank" named twice|yank\nyank\ndo-nothing
a binding to no command|with a command named above|do-nothing\nbind C-y yank
a range run backwards|a range runs between printable characters|yank\ndo-nothing\nbind z..a yank
a mode that is not one|expected: MODE HANDLER under a command|yank\n  insert yank_on_j_kakutei_mode\ndo-nothing
a cell given twice|mode given twice|yank\n  latin a\n  latin b\ndo-nothing
a command after the bindings|commands come before the bindings|do-nothing\nbind C-g do-nothing\nyank
CASES
[ "$fail" = 0 ] && echo "ok"
exit "$fail"
