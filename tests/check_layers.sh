#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Keeps the include graph of src/ one-way: every source and header belongs to
# a layer, and may include the headers of its own layer and of the layers
# below it, never of one above.  A file that belongs to no layer fails the
# check too, so that a new module is placed on purpose.
#   usage: check_layers.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_layers.sh SRC_DIR}

# The layers, lowest first: a file's layer is the first whose pattern its
# name matches.  The rules and the dictionary stand side by side on the
# containers: neither includes the other.
layer_of() {
    case $1 in
    platform.h | platform_*.cpp) echo 1 ;;
    text.h | version.cpp | alloc.cpp | str.cpp | line_reader.cpp | stream_reader.cpp | node_pool.cpp | char.cpp) echo 1 ;;
    encoding.h | encoding_*.cpp) echo 1 ;;
    containers.h | list.cpp | hash.cpp) echo 2 ;;
    rules.h | romkana_table.cpp) echo 3 ;;
    dictionary.h | dictionary*.cpp) echo 3 ;;
    keys.h | keybind.cpp) echo 4 ;;
    context.h | context*.cpp) echo 5 ;;
    render.h | render*.cpp) echo 6 ;;
    *) echo 0 ;;
    esac
}

# The two sides of the shared layer, which must not include each other.
side_of() {
    case $1 in
    rules.h | romkana_table.cpp) echo rules ;;
    dictionary.h | dictionary*.cpp) echo dictionary ;;
    *) echo "" ;;
    esac
}
siblings() {
    local a b
    a=$(side_of "$1") b=$(side_of "$2")
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" != "$b" ]
}

fail=0
checked=0
for path in "$src"/*.h "$src"/*.cpp; do
    [ -e "$path" ] || continue
    file=$(basename "$path")
    own=$(layer_of "$file")
    if [ "$own" = 0 ]; then
        echo "$file: in no layer (place it in tests/check_layers.sh)"
        fail=1
        continue
    fi
    checked=$((checked + 1))
    # Quoted includes name the project's own headers; generated tables and
    # the public header sit outside the layers.
    while IFS= read -r inc; do
        [ "$inc" = zamoku.h ] && continue
        [ -e "$src/$inc" ] || continue
        dep=$(layer_of "$inc")
        if [ "$dep" = 0 ] || [ "$dep" -gt "$own" ] || siblings "$file" "$inc"; then
            echo "$file (layer $own) includes $inc (layer $dep)"
            fail=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$path")
done

if [ "$checked" = 0 ]; then
    echo "no sources found in $src"
    exit 1
fi
[ "$fail" = 0 ] && echo "include graph of $checked files runs one way"
exit "$fail"
