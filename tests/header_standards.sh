#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Compiles tests/header_check.c against the public header as every C and C++
# standard an SDL 1.2 application may be written in, under gcc and clang,
# with warnings as errors, each without SDL_ttf and with SDL_ttf.h on either
# side of zamoku.h; links each with the shared library and runs it.  The
# SDL2 build's library is checked with SDL2's headers (MODULE sdl2).
#   header_standards.sh SOURCE_DIR LIBRARY_FILE [MODULE]
set -euo pipefail
src=$1 lib=$2 module=${3:-sdl}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -ra sdl_flags <<<"$(pkg-config --cflags --libs "$module")"
flags=(-Wall -Wextra -pedantic -Werror -I"$src/include" "${sdl_flags[@]}")
failed=0 count=0
check() {  # compiler, language, standard
  local cc=$1 lang=$2 std=$3 variant
  for variant in NONE TTF_BEFORE TTF_AFTER; do
    local exe="$work/check_${cc}_${std}_$variant"
    count=$((count + 1))
    if ! "$cc" -x "$lang" -std="$std" -D"$variant" "${flags[@]}" "$src/tests/header_check.c" -x none \
         "$lib" -Wl,-rpath,"$(dirname "$lib")" -o "$exe" 2>"$exe.log" || ! "$exe" >>"$exe.log" 2>&1; then
      echo "FAILED: $cc -std=$std ($variant)"
      cat "$exe.log"
      failed=1
    fi
  done
}
for cc in gcc clang; do
  for std in c89 c99 c11; do check "$cc" c "$std"; done
done
for cxx in g++ clang++; do
  for std in c++98 c++11 c++20; do check "$cxx" c++ "$std"; done
done
[ $failed -eq 0 ] && echo "zamoku.h compiles cleanly and runs in all $count builds"
exit $failed
