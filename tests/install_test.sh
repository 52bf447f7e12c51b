#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The installed zamoku as a user meets it.  From a library-only build (no
# GoogleTest, no Google Benchmark), install into a scratch prefix and make the
# Debian packages; delete the build tree and move the installed tree elsewhere;
# then, against the moved tree and against the packages unpacked with dpkg -x,
# build the installed examples with pkg-config, with CMake's find_package and
# with plain -I/-L, and run them and the installed tools.  The packages pass
# lintian, hold every installed file between them, and a program built
# against libzamoku-dev runs with libzamoku0 alone.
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
mkdir "$work/debs"
mv "$work"/build/*.deb "$work/debs/"
rm -rf "$work/build"
packages="libzamoku0 libzamoku-dev zamoku-tools zamoku-dict-ipadic"
deb_of() { ls "$work"/debs/"$1"_*.deb; }
for p in $packages; do
  [ -f "$(deb_of "$p")" ] || fail "cpack made no $p package: $(ls "$work/debs")"
done
mv "$work/stage" "$work/moved"  # the installed files must not depend on where they were put
leaks=$(grep -rlF -e "$work/build" -e "$src" "$work/moved" || true)
[ -z "$leaks" ] || fail "installed files name the build or source tree: $leaks"

# Builds and runs the examples installed in a tree (prefix, libdir, the
# examples' directory) against it.
check_tree() {
  local name=$1 prefix=$2 libdir=$3 examples=$4 out dir=$work/$1
  mkdir -p "$dir"
  echo "--- $name: pkg-config"
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  local datadir
  datadir=$(pkg-config --variable=datadir zamoku)
  [ "$(realpath "$datadir")" = "$(realpath "$prefix/share/zamoku")" ] || fail "$name: pkg-config datadir is $datadir"
  # The README's rpath line takes the library's directory from pkg-config.
  local pc_libdir
  pc_libdir=$(pkg-config --variable=libdir zamoku)
  [ "$(realpath "$pc_libdir")" = "$(realpath "$libdir")" ] || fail "$name: pkg-config libdir is $pc_libdir"
  read -ra zamoku_flags <<<"$(pkg-config --cflags --libs zamoku)"
  read -ra ttf_flags <<<"$(pkg-config --cflags --libs SDL_ttf)"
  cc -Wall -Wextra -Werror "$examples/minimal.c" "${zamoku_flags[@]}" -Wl,-rpath,"$libdir" -o "$dir/minimal_pc"
  cc -Wall -Wextra -Werror "$examples/sdl_input.c" "${zamoku_flags[@]}" "${ttf_flags[@]}" -Wl,-rpath,"$libdir" \
    -o "$dir/sdl_input_pc"
  run_examples "$name, pkg-config" "$dir/minimal_pc" "$dir/sdl_input_pc" "$datadir"

  echo "--- $name: plain -I/-L"
  read -ra sdl_cflags <<<"$(pkg-config --cflags sdl)"
  cc -Wall -Wextra -Werror "$examples/minimal.c" -I"$prefix/include" "${sdl_cflags[@]}" \
    -L"$libdir" -lzamoku -Wl,-rpath,"$libdir" -o "$dir/minimal_plain"
  cc -Wall -Wextra -Werror "$examples/sdl_input.c" -I"$prefix/include" "${ttf_flags[@]}" \
    -L"$libdir" -lzamoku -Wl,-rpath,"$libdir" -o "$dir/sdl_input_plain"
  run_examples "$name, -I/-L" "$dir/minimal_plain" "$dir/sdl_input_plain" "$prefix/share/zamoku"

  echo "--- $name: CMake find_package"
  unset PKG_CONFIG_PATH
  quietly cmake -S "$examples" -B "$dir/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir"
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
  for page in man1/zamoku-term.1 man1/zamoku-sdl.1 man1/zamoku-mkdict.1 man1/zamoku-mkimage.1 man3/zamoku.3; do
    [ -n "$(MANWIDTH=80 man -l "$prefix/share/man/$page.gz" 2>/dev/null | head -1)" ] || fail "$name: man page $page"
  done
  [ -f "$libdir/libzamoku.a" ] || fail "$name: no static library"
}

check_tree installed "$work/moved" "$work/moved/lib" "$work/moved/share/doc/zamoku/examples"
[ -f "$work/moved/share/doc/zamoku/LICENSE" ] || fail "installed: no licence"

echo "--- Debian packages: lintian, fields, contents"
lintian --fail-on error,warning --tag-display-limit 0 "$work"/debs/*.deb >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }
version=$(dpkg-deb -f "$(deb_of libzamoku0)" Version)
depends() { dpkg-deb -f "$(deb_of "$1")" Depends; }
# The run time needs SDL's libraries, never a -dev package; the rest come
# with the library of their own version.
[[ "$(depends libzamoku0)" == *libsdl1.2debian* && "$(depends libzamoku0)" == *libsdl-ttf2.0-0* ]] ||
  fail "libzamoku0 Depends: $(depends libzamoku0)"
[[ "$(depends libzamoku0)" != *-dev* ]] || fail "libzamoku0 depends on development packages: $(depends libzamoku0)"
for p in libzamoku-dev zamoku-tools zamoku-dict-ipadic; do
  [[ "$(depends $p)" == *"libzamoku0 (= $version)"* ]] || fail "$p Depends: $(depends $p)"
done
[[ "$(depends libzamoku-dev)" == *libsdl1.2-dev* && "$(depends libzamoku-dev)" == *libsdl-ttf2.0-dev* ]] ||
  fail "libzamoku-dev Depends: $(depends libzamoku-dev)"
[ "$(dpkg-deb --ctrl-tarfile "$(deb_of libzamoku0)" | tar -xO ./triggers)" = "activate-noawait ldconfig" ] ||
  fail "libzamoku0 has no ldconfig trigger"
[ "$(dpkg-deb --ctrl-tarfile "$(deb_of libzamoku0)" | tar -xO ./shlibs)" = "libzamoku 0 libzamoku0 (>= $version)" ] ||
  fail "libzamoku0 shlibs: $(dpkg-deb --ctrl-tarfile "$(deb_of libzamoku0)" | tar -xO ./shlibs)"
# Every installed file is in one package, and the packages add only their
# Debian documents to it.
for p in $packages; do dpkg-deb --fsys-tarfile "$(deb_of "$p")" | tar -t | grep -v '/$' | sed "s|^\./usr/||; s|\$| $p|"; done |
  sort >"$work/packaged"
(cd "$work/moved" && find . ! -type d | sed 's|^\./||' | grep -v '^share/doc/zamoku/' | sort) >"$work/tree"
missing=$(cut -d' ' -f1 "$work/packaged" | sort | comm -13 - "$work/tree")
[ -z "$missing" ] || fail "installed but in no package: $missing"
twice=$(cut -d' ' -f1 "$work/packaged" | uniq -d)
[ -z "$twice" ] || fail "in two packages: $twice"
extra=$(cut -d' ' -f1 "$work/packaged" | comm -23 - "$work/tree" |
  grep -vE '^share/doc/(libzamoku0|libzamoku-dev|zamoku-tools|zamoku-dict-ipadic)/|^share/lintian/overrides/' || true)
[ -z "$extra" ] || fail "packaged but not installed: $extra"
for p in $packages; do
  grep -qx "share/doc/$p/copyright $p" "$work/packaged" || fail "$p has no copyright file"
  grep -qx "share/doc/$p/changelog.gz $p" "$work/packaged" || fail "$p has no changelog"
done
grep -qx "lib/libzamoku.so.0 libzamoku0" "$work/packaged" || fail "libzamoku.so.0 is not in libzamoku0"
grep -qx "share/zamoku/romkana.utf8 libzamoku0" "$work/packaged" || fail "the rules are not in libzamoku0"

echo "--- built against libzamoku-dev, run with libzamoku0 alone"
# Built as a user would after installing libzamoku-dev (which brings
# libzamoku0), run where only libzamoku0 is: the program needs the shared
# library and the data, nothing from the other packages.
for p in libzamoku-dev libzamoku0; do dpkg -x "$(deb_of $p)" "$work/devroot"; done
dpkg -x "$(deb_of libzamoku0)" "$work/rtroot"
export PKG_CONFIG_PATH=$work/devroot/usr/lib/pkgconfig
read -ra zamoku_flags <<<"$(pkg-config --cflags --libs zamoku)"
unset PKG_CONFIG_PATH
# The program of zamoku(3)'s EXAMPLES section, with the unpacked data directory.
zcat "$work/devroot/usr/share/man/man3/zamoku.3.gz" | sed -n '/^\.EX$/,/^\.EE$/{/^\.E[XE]$/d;p;}' | sed -n '/^#include/,/^}$/p' |
  sed 's/\\e/\\/g; s/\\-/-/g' | sed "s|\"/usr/share/zamoku\"|\"$work/rtroot/usr/share/zamoku\"|" >"$work/man_example.c"
for program in "$work/devroot/usr/share/doc/libzamoku-dev/examples/minimal.c" "$work/man_example.c"; do
  exe=$work/$(basename "$program" .c)_dev
  cc -Wall -Wextra -Werror "$program" "${zamoku_flags[@]}" -o "$exe" || { fail "cannot build $program"; continue; }
  readelf -d "$exe" | grep -q 'NEEDED.*\[libzamoku\.so\.0\]' || fail "$exe is not linked with libzamoku.so.0"
  LD_LIBRARY_PATH=$work/rtroot/usr/lib ldd "$exe" | grep -qF "$work/rtroot/usr/lib/libzamoku.so.0" ||
    fail "$exe does not load the unpacked libzamoku0"
  out=$(LD_LIBRARY_PATH=$work/rtroot/usr/lib "$exe" "$work/rtroot/usr/share/zamoku") || fail "$exe failed"
  [ "$out" = "$expected" ] || fail "$exe printed '$out'"
done

echo "--- the packages unpacked together"
for p in $packages; do dpkg -x "$(deb_of "$p")" "$work/root"; done
check_tree deb "$work/root/usr" "$work/root/usr/lib" "$work/root/usr/share/doc/libzamoku-dev/examples"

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
