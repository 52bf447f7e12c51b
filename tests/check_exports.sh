#!/usr/bin/env bash
# Compares the dynamic symbol table of the shared library with the list of
# names it is meant to export; prints the difference and fails on any.
set -euo pipefail
lib=$1 list=$2
expected=$(grep -v '^#' "$list" | grep -v '^$' | sort)
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
if ! diff <(echo "$expected") <(echo "$actual") >/tmp/zamoku-exports.$$; then
  echo "exported symbols differ from $list ('<' missing, '>' unexpected):"
  cat /tmp/zamoku-exports.$$
  rm -f /tmp/zamoku-exports.$$
  exit 1
fi
rm -f /tmp/zamoku-exports.$$
echo "$(echo "$expected" | wc -l) exported symbols, as listed"
