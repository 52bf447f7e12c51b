#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Compares the dynamic symbol table of the shared library with the names it
# is meant to export: those of the list, and every function the public header
# declares, so that a declared function left undefined fails too.  Prints the
# difference and fails on any.  A fourth argument names a list of names
# that this build leaves out (the SDL 1.2 key functions of the SDL2 build):
# they are taken from both the list and the header.
set -euo pipefail
lib=$1 list=$2 header=$3 absent=${4:-/dev/null}
left_out=$(grep -v '^#' "$absent" | grep -v '^$' || true)
drop() { if [ -n "$left_out" ]; then grep -vxF "$left_out"; else cat; fi; }
listed=$(grep -v '^#' "$list" | grep -v '^$' | drop | sort -u)
# Without its preprocessor lines and comments, and joined into one line
# since a declaration may span several, the header gives each function's
# name as the word before the first '(' of a ZAMOKU_API declaration.
declared=$(grep -v '^[[:space:]]*#' "$header" | tr '\n' ' ' | sed -E 's:/\*([^*]|\*+[^*/])*\*+/: :g' |
           grep -oE 'ZAMOKU_API[^;(]*\(' |
           sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*\($/\1/' | drop | sort -u)
expected=$(printf '%s\n%s\n' "$listed" "$declared" | sort -u)
# The linker's own section markers are not names of the library.
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -vxE '__bss_start|_edata|_end' | sort)
status=0
if ! diff <(echo "$declared") <(echo "$listed") >/dev/null; then
  echo "the list and the header disagree ('<' declared only, '>' listed only):"
  diff <(echo "$declared") <(echo "$listed") || true
  status=1
fi
if ! diff <(echo "$expected") <(echo "$actual") >/dev/null; then
  echo "exported symbols differ ('<' missing, '>' unexpected):"
  diff <(echo "$expected") <(echo "$actual") || true
  status=1
fi
[ $status -eq 0 ] && echo "$(echo "$expected" | wc -l) exported symbols, as declared and listed"
exit $status
