#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The installed zamoku as a user meets it.  From a library-only build (no
# GoogleTest, no Google Benchmark), install into a scratch prefix and make the
# Debian package; delete the build tree and move the installed tree elsewhere;
# then, against the moved tree and against the package unpacked with dpkg -x,
# build the examples with pkg-config, with CMake's find_package and with plain
# -I/-L, and run them and the installed tools.
#   install_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
keys=$(printf 'nihongodeKanji \rwokaku')
expected='にほんごで漢字をかく'
font=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf

# Runs minimal and sdl_input (as key events in SDL's windowless driver) as
# built one way.
run_examples() {
  local what=$1 minimal=$2 sdl_input=$3 datadir=$4 out
  out=$("$minimal" "$datadir") || fail "$what: minimal failed"
  [ "$out" = "$expected" ] || fail "$what: minimal printed '$out'"
  out=$(SDL_VIDEODRIVER=dummy "$sdl_input" "$datadir" "$font" "$keys") || fail "$what: sdl_input failed"
  [ "$out" = "$expected" ] || fail "$what: sdl_input printed '$out'"
}

echo "--- library-only build, install, package"
# A plain configuration without GoogleTest, Google Benchmark or the lexicon
# succeeds, and leaves out the tests, the benchmarks and the dictionary.
cmake -S "$src" -B "$work/plain" -DZAMOKU_IPADIC_DIR="$work/none" --no-warn-unused-cli \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/plain.log" 2>&1 ||
  { cat "$work/plain.log"; fail "plain configure without the test tools and the lexicon"; }
for option in ZAMOKU_TESTS ZAMOKU_BENCH ZAMOKU_IPADIC; do
  grep -qx "$option:BOOL=OFF" "$work/plain/CMakeCache.txt" || fail "plain configure: $option is not off"
done
rm -rf "$work/plain"
# Quiet unless a step fails: then its output is shown.
quietly() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; echo "FAILED: $*"; exit 1; }; }
quietly cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DZAMOKU_TESTS=OFF -DZAMOKU_BENCH=OFF \
  --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
quietly cmake --build "$work/build" -j"$jobs"
quietly cmake --install "$work/build" --prefix "$work/stage"
(cd "$work/build" && quietly cpack -G DEB)
deb=$(ls "$work"/build/zamoku_*.deb)
mv "$deb" "$work/"
deb="$work/$(basename "$deb")"
rm -rf "$work/build"
mv "$work/stage" "$work/moved"  # the installed files must not depend on where they were put
leaks=$(grep -rlF -e "$work/build" -e "$src" "$work/moved" || true)
[ -z "$leaks" ] || fail "installed files name the build or source tree: $leaks"

# Builds and runs the examples against an installed tree (prefix, libdir).
check_tree() {
  local name=$1 prefix=$2 libdir=$3 out dir=$work/$1
  mkdir -p "$dir"
  echo "--- $name: pkg-config"
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  local datadir
  datadir=$(pkg-config --variable=datadir zamoku)
  [ "$(realpath "$datadir")" = "$(realpath "$prefix/share/zamoku")" ] || fail "$name: pkg-config datadir is $datadir"
  read -ra zamoku_flags <<<"$(pkg-config --cflags --libs zamoku)"
  read -ra ttf_flags <<<"$(pkg-config --cflags --libs SDL_ttf)"
  cc -Wall -Wextra -Werror "$src/examples/minimal.c" "${zamoku_flags[@]}" -Wl,-rpath,"$libdir" -o "$dir/minimal_pc"
  cc -Wall -Wextra -Werror "$src/examples/sdl_input.c" "${zamoku_flags[@]}" "${ttf_flags[@]}" -Wl,-rpath,"$libdir" \
    -o "$dir/sdl_input_pc"
  run_examples "$name, pkg-config" "$dir/minimal_pc" "$dir/sdl_input_pc" "$datadir"

  echo "--- $name: plain -I/-L"
  read -ra sdl_cflags <<<"$(pkg-config --cflags sdl)"
  cc -Wall -Wextra -Werror "$src/examples/minimal.c" -I"$prefix/include" "${sdl_cflags[@]}" \
    -L"$libdir" -lzamoku -Wl,-rpath,"$libdir" -o "$dir/minimal_plain"
  cc -Wall -Wextra -Werror "$src/examples/sdl_input.c" -I"$prefix/include" "${ttf_flags[@]}" \
    -L"$libdir" -lzamoku -Wl,-rpath,"$libdir" -o "$dir/sdl_input_plain"
  run_examples "$name, -I/-L" "$dir/minimal_plain" "$dir/sdl_input_plain" "$prefix/share/zamoku"

  echo "--- $name: CMake find_package"
  unset PKG_CONFIG_PATH
  quietly cmake -S "$src/examples" -B "$dir/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir"
  quietly cmake --build "$dir/cmake" -j"$jobs"
  run_examples "$name, CMake" "$dir/cmake/minimal" "$dir/cmake/sdl_input" "$prefix/share/zamoku"
  out=$("$dir/cmake/minimal_static" "$prefix/share/zamoku") || fail "$name: minimal_static (CMake) failed"
  [ "$out" = "$expected" ] || fail "$name: minimal_static (CMake) printed '$out'"
  cmake -S "$src/tests/cmake_package" -B "$dir/package" -DCMAKE_PREFIX_PATH="$prefix" >"$dir/package.log" 2>&1 ||
    { cat "$dir/package.log"; fail "$name: find_package(zamoku) with the caller's SDL variables"; }
  grep -qF "ZAMOKU_DATADIR=$prefix/share/zamoku" "$dir/package.log" || fail "$name: ZAMOKU_DATADIR: $(grep DATADIR "$dir/package.log")"

  echo "--- $name: installed tools"
  # The starter dictionary has no へんかん: candidates show that the IPADIC
  # dictionary was installed and found.
  out=$("$prefix/bin/zamoku-term" --keys 'H e n k a n SPC' | sed -n '2p;4p' | tr '\n' ' ') ||
    fail "$name: zamoku-term failed"
  [[ "$out" == "▼"*" active " && "$out" != "▼へんかん "* ]] || fail "$name: zamoku-term on 'Henkan SPC' showed '$out'"
  "$prefix/bin/zamoku-mkdict" --help | grep -q -- '--ipadic DIR' || fail "$name: zamoku-mkdict --help"
  "$prefix/bin/zamoku-mkimage" --help | grep -q -- '--encoding' || fail "$name: zamoku-mkimage --help"
  for page in zamoku-term zamoku-mkdict zamoku-mkimage; do
    [ -n "$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null | head -1)" ] || fail "$name: man page $page"
  done
  [ -f "$libdir/libzamoku.a" ] || fail "$name: no static library"
  [ -f "$prefix/share/doc/zamoku/LICENSE" ] || fail "$name: no licence"
}

check_tree installed "$work/moved" "$work/moved/lib"

# The Debian package: its fields, then its files unpacked into a scratch root.
dpkg-deb -f "$deb" Package Version Depends >"$work/fields"
grep -qx 'Package: zamoku' "$work/fields" || fail "deb: $(cat "$work/fields")"
grep -q '^Depends:.*libsdl' "$work/fields" || fail "deb has no SDL dependency: $(cat "$work/fields")"
dpkg -x "$deb" "$work/root"
check_tree deb "$work/root/usr" "$work/root/usr/lib"

echo "--- the CMake package without SDL's pkg-config modules"
mkdir -p "$work/nopc"
PKG_CONFIG_LIBDIR=$work/nopc cmake -S "$src/tests/cmake_package" -B "$work/quiet" -DFIND_MODE=QUIET \
  -DCMAKE_PREFIX_PATH="$work/moved" >"$work/quiet.log" 2>&1 || { cat "$work/quiet.log"; fail "QUIET stopped the configuration"; }
grep -q 'zamoku_FOUND=0' "$work/quiet.log" || fail "QUIET: $(grep zamoku_FOUND "$work/quiet.log")"
grep -q 'sdl' "$work/quiet.log" && fail "QUIET printed: $(cat "$work/quiet.log")"
if PKG_CONFIG_LIBDIR=$work/nopc cmake -S "$src/tests/cmake_package" -B "$work/required" -DFIND_MODE=REQUIRED \
     -DCMAKE_PREFIX_PATH="$work/moved" >"$work/required.log" 2>&1; then
  fail "REQUIRED configured without SDL"
fi
grep -q 'SDL_ttf (Debian' "$work/required.log" || fail "REQUIRED did not say why: $(cat "$work/required.log")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "install tests passed"
