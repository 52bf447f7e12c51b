#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The layer check passes on the sources as they are, and fails on:
#  - copies of them with an include that climbs a layer or crosses between
#    the rules and the dictionary, or with a file placed in no layer;
#  - small trees that each hide an upward use from a reader of #include
#    lines: an angle-bracket include, a spliced include line, an include
#    through a macro, a file in a subfolder, a call through the public
#    header, a lower layer's file named like the context's.
#   usage: check_layers_test.sh ARGUMENTS OF check_layers.sh FOR THE BUILD
set -euo pipefail
here=$(dirname "$0")
check=$here/check_layers.sh
args=("$@")
# The arguments name the map and the sources; the copies take their place.
map='' src='' cxx='' nm=nm
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
    --map) map=${args[i + 1]} ;;
    --src) src=${args[i + 1]} ;;
    --cxx) cxx=${args[i + 1]} ;;
    --nm) nm=${args[i + 1]} ;;
    esac
done
[ -n "$map" ] && [ -n "$src" ] && [ -n "$cxx" ] || { echo "usage: check_layers_test.sh --map M --src S --cxx C ..."; exit 2; }
bash "$check" "${args[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect() {  # outcome (pass or fail), description, expected message, check arguments...
    local outcome=$1 what=$2 message=$3
    shift 3
    local out status=0
    out=$(bash "$check" "$@" 2>&1) || status=$?
    if [ "$outcome" = pass ]; then
        if [ "$status" != 0 ]; then
            echo "failed: $what"
            echo "$out"
            exit 1
        fi
        return
    fi
    if [ "$status" = 0 ]; then
        echo "not caught: $what"
        exit 1
    fi
    if ! grep -qF -- "$message" <<<"$out"; then
        echo "caught for another reason: $what"
        echo "$out"
        exit 1
    fi
}

# --- copies of the sources, checked with the build's flags and objects ------------
with_copy() {  # description, expected message, then the mutation as a command
    local what=$1 message=$2
    shift 2
    rm -rf "$work/src" && cp -r "$src" "$work/src"
    "$@"
    local copied=() prev=''
    for a in "${args[@]}"; do
        [ "$prev" = --src ] && a=$work/src
        copied+=("$a")
        prev=$a
    done
    expect fail "$what" "$message" "${copied[@]}"
}
with_copy "the list including the context" "list.cpp (containers layer) includes context.h (context layer)" \
    sed -i '1i #include "context.h"' "$work/src/list.cpp"
with_copy "the text header including the containers" "text.h (text layer) includes containers.h (containers layer)" \
    sed -i '1i #include "containers.h"' "$work/src/text.h"
with_copy "the dictionary including the rules" "dictionary.cpp (dictionary layer) includes rules.h (rules layer)" \
    sed -i '1i #include "rules.h"' "$work/src/dictionary.cpp"
with_copy "the context including the rendering" "context.h (context layer) includes render.h (render layer)" \
    sed -i '1i #include "render.h"' "$work/src/context.h"
with_copy "a file in no layer" "stray.cpp: in no layer" \
    cp "$src/list.cpp" "$work/src/stray.cpp"

# --- small trees, compiled by the check ---------------------------------------------
# Three layers, the keys and the rules side by side, and a public header that
# declares a function of the top layer, as the library's does.
fixture() {
    local t=$work/tree
    rm -rf "$t" && mkdir -p "$t/src" "$t/include"
    cat >"$t/layers.txt" <<'MAP'
layer text
layer keys rules
layer context
text.h        text
text.cpp      text
keys.h        keys
keybind.cpp   keys
rules.cpp     rules
context.h     context
context.cpp   context
MAP
    printf '%s\n' "-I$t/include" -std=c++20 >"$t/flags.txt"
    cat >"$t/include/zamoku.h" <<'C'
extern "C" int ZAMOKU_context_size(void);
C
    cat >"$t/src/text.h" <<'C'
#pragma once
int zamoku_text_size();
C
    cat >"$t/src/text.cpp" <<'C'
#include "text.h"
int zamoku_text_size() { return 1; }
C
    cat >"$t/src/keys.h" <<'C'
#pragma once
#include "text.h"
int zamoku_keys_size();
C
    cat >"$t/src/keybind.cpp" <<'C'
#include "keys.h"
int zamoku_keys_size() { return zamoku_text_size() + 1; }
C
    cat >"$t/src/rules.cpp" <<'C'
#include "text.h"
int zamoku_rules_size() { return zamoku_text_size() + 2; }
C
    cat >"$t/src/context.h" <<'C'
#pragma once
#include "keys.h"
C
    cat >"$t/src/context.cpp" <<'C'
#include <zamoku.h>
#include "context.h"
int ZAMOKU_context_size(void) { return zamoku_keys_size() + 1; }
C
}
tree() { expect "$1" "$2" "$3" --map "$work/tree/layers.txt" --src "$work/tree/src" --cxx "$cxx" --nm "$nm" --flags "$work/tree/flags.txt"; }
add() { cat >>"$work/tree/src/$1"; }

fixture
tree pass "the clean tree" ""

fixture
add keybind.cpp <<'C'
#include <context.h>
C
tree fail "an angle-bracket include" "keybind.cpp (keys layer) includes context.h (context layer)"

fixture
add keybind.cpp <<'C'
#include "con\
text.h"
C
tree fail "an include line spliced by a backslash" "keybind.cpp (keys layer) includes context.h (context layer)"

fixture
add keybind.cpp <<'C'
#define ZAMOKU_ABOVE "context.h"
#include ZAMOKU_ABOVE
C
tree fail "an include through a macro" "keybind.cpp (keys layer) includes context.h (context layer)"

fixture
mkdir "$work/tree/src/more"
echo "more/keys_more.cpp keys" >>"$work/tree/layers.txt"
add more/keys_more.cpp <<'C'
#include "context.h"
C
tree fail "a file in a subfolder including upwards" "more/keys_more.cpp (keys layer) includes context.h (context layer)"

fixture
mkdir "$work/tree/src/more"
cp "$work/tree/src/keys.h" "$work/tree/src/more/keys.h"
tree fail "a header in a subfolder placed nowhere" "more/keys.h: in no layer"

fixture
add keybind.cpp <<'C'
#include <zamoku.h>
int zamoku_keys_context() { return ZAMOKU_context_size(); }
C
tree fail "a call through the public header" "keybind.cpp (keys layer) uses ZAMOKU_context_size of context.cpp (context layer)"

fixture
add context_names.cpp <<'C'
extern "C" int zamoku_names_size() { return 3; }
C
add keybind.cpp <<'C'
extern "C" int zamoku_names_size();
int zamoku_keys_names() { return zamoku_names_size(); }
C
tree fail "a lower layer's file named like the context's, placed nowhere" "context_names.cpp: in no layer"
echo "context_names.cpp context" >>"$work/tree/layers.txt"
tree fail "a lower layer's file named like the context's, in the context" \
    "keybind.cpp (keys layer) uses zamoku_names_size of context_names.cpp (context layer)"
sed -i 's/^context_names.cpp context$/context_names.cpp keys/' "$work/tree/layers.txt"
tree pass "the same file placed in the keys layer" ""

fixture
add rules.cpp <<'C'
#include "keys.h"
C
tree fail "an include between layers side by side" "rules.cpp (rules layer) includes keys.h (keys layer)"

fixture
add rules.cpp <<'C'
int zamoku_keys_size();
int zamoku_rules_keys() { return zamoku_keys_size(); }
C
tree fail "a call between layers side by side" "rules.cpp (rules layer) uses zamoku_keys_size() of keybind.cpp (keys layer)"

fixture
echo "gone.cpp text" >>"$work/tree/layers.txt"
tree fail "a file placed but not there" "gone.cpp: placed in"

fixture
echo "gone.cpp nowhere" >>"$work/tree/layers.txt"
tree fail "a file placed in a layer not named" "nowhere is not a layer named above"
echo "ok"
