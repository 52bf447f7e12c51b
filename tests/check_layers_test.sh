#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The layer check passes on the sources as they are, and fails on copies of
# them with an include that climbs a layer or crosses between the rules and
# the dictionary, or with a file placed in no layer.
set -euo pipefail
here=$(dirname "$0")
src=${1:?usage: check_layers_test.sh SRC_DIR}
bash "$here/check_layers.sh" "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect_failure() {  # description, expected message, then the mutation as a command
    local what=$1 message=$2
    shift 2
    rm -rf "$work/src" && cp -r "$src" "$work/src"
    "$@"
    if out=$(bash "$here/check_layers.sh" "$work/src" 2>&1); then
        echo "not caught: $what"
        exit 1
    fi
    if ! grep -qF "$message" <<<"$out"; then
        echo "caught for another reason: $what"
        echo "$out"
        exit 1
    fi
}
expect_failure "the list including the context" "list.cpp (layer 2) includes context.h (layer 5)" \
    sed -i '1i #include "context.h"' "$work/src/list.cpp"
expect_failure "the text header including the containers" "text.h (layer 1) includes containers.h (layer 2)" \
    sed -i '1i #include "containers.h"' "$work/src/text.h"
expect_failure "the dictionary including the rules" "dictionary.cpp (layer 3) includes rules.h (layer 3)" \
    sed -i '1i #include "rules.h"' "$work/src/dictionary.cpp"
expect_failure "the context including the rendering" "context.h (layer 5) includes render.h (layer 6)" \
    sed -i '1i #include "render.h"' "$work/src/context.h"
expect_failure "a file in no layer" "stray.cpp: in no layer" \
    cp "$src/list.cpp" "$work/src/stray.cpp"
echo "ok"
