#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The global-name check passes on small libraries holding only the names it
# allows, in the forms C++ gives them, and fails, naming the offender, on
# each library that adds one name an application could also define.
#   usage: check_global_names_test.sh CHECK_SCRIPT CXX
set -euo pipefail
check=${1:?usage: check_global_names_test.sh CHECK_SCRIPT CXX}
cxx=${2:?usage: check_global_names_test.sh CHECK_SCRIPT CXX}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Everything the check allows: exported ZAMOKU_ names and the old rendering
# name, a zamoku_ function of C linkage, and in namespace zamoku a function,
# a const member, the static of an inline function with its guard variable,
# and a thread-local variable with its initialiser.
allowed='
#define VISIBLE __attribute__((visibility("default")))
extern "C" VISIBLE int ZAMOKU_api(void) { return 1; }
extern "C" VISIBLE int Context_render_minibuffer_wordselect_str(void) { return 2; }
extern "C" int zamoku_private(void);
namespace zamoku {
int f(int v) { return v + 1; }
struct G { int v; int get() const; };
int G::get() const { return v; }
inline int &counter() { static int n = zamoku_private(); return n; }
extern thread_local int per_thread;
thread_local int per_thread = zamoku_private();
}
extern "C" int zamoku_private(void) { return zamoku::counter() + zamoku::per_thread; }
'

build() {  # library name, then the source on stdin
    local dir=$work/$1
    mkdir -p "$dir"
    cat >"$dir/names.cpp"
    "$cxx" -std=c++20 -O2 -fPIC -fno-rtti -fno-exceptions -fvisibility=hidden -c "$dir/names.cpp" -o "$dir/names.o"
    ar rcs "$dir/libnames.a" "$dir/names.o"
    "$cxx" -shared -o "$dir/libnames.so" "$dir/names.o"
}

build allowed <<<"$allowed"
if ! out=$(bash "$check" "$work/allowed/libnames.a" "$work/allowed/libnames.so" 2>&1); then
    echo "refused a library of allowed names:"
    echo "$out"
    exit 1
fi
for form in _ZN6zamoku1fEi _ZNK6zamoku1G3getEv _ZGVZN6zamoku7counterEvE1n _ZTHN6zamoku10per_threadE; do
    if ! nm -g --defined-only "$work/allowed/libnames.a" | grep -qw "$form"; then
        echo "the allowed library lacks $form: the compiler gives its names another form"
        exit 1
    fi
done

# Each case: a name, the offender as the check prints it, and the code that
# adds it to the allowed ones.
cases=(
    "c_function|T XStr_backspace|extern \"C\" void XStr_backspace(int *p) { --*p; }"
    "c_variable|B cancel_on_latin_mode|extern \"C\" { int cancel_on_latin_mode; }"
    "global_cpp_function|T _Z13zamoku_sym_ofi|int zamoku_sym_of(int v) { return v; }"
    "nested_zamoku|T _ZN5other6zamoku1fEv|namespace other { namespace zamoku { void f() {} } }"
    "template_instance|W _Z5twiceIiET_S0_|template <typename T> T twice(T v) { return v + v; } template int twice<int>(int);"
    "exported_private|T zamoku_shown|extern \"C\" VISIBLE void zamoku_shown(void) {}"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name offender code <<<"$c"
    printf '%s\n%s\n' "$allowed" "$code" | build "$name"
    if out=$(bash "$check" "$work/$name/libnames.a" "$work/$name/libnames.so" 2>&1); then
        echo "not caught: $name"
        echo "$out"
        exit 1
    fi
    if ! grep -q "^  $offender\b" <<<"$out"; then
        echo "caught for another reason: $name (expected $offender)"
        echo "$out"
        exit 1
    fi
done
echo "ok"
