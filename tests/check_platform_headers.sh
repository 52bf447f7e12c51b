#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Keeps the operating system behind the platform layer: of src/, only
# platform_*.cpp may include a system's headers.  Every other source and
# header includes the C++ standard headers, the few C ones the public and
# internal headers use, and SDL's.  With --self-test, checks that a source
# including a POSIX or Win32 header is caught.
#   usage: check_platform_headers.sh SRC_DIR | --self-test
set -euo pipefail

allowed='^(c[a-z]+|[a-z_]+|stddef\.h|stdio\.h|stdint\.h|stdlib\.h|string\.h|SDL\.h|SDL_ttf\.h)$'

check() {
    local src=$1 fail=0 path inc
    for path in "$src"/*.h "$src"/*.cpp; do
        [ -e "$path" ] || continue
        case $(basename "$path") in platform_*.cpp) continue ;; esac
        while IFS= read -r inc; do
            if ! [[ $inc =~ $allowed ]]; then
                echo "$(basename "$path") includes <$inc>: only the platform layer may"
                fail=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$path")
    done
    return $fail
}

if [ "${1:-}" = --self-test ]; then
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    printf '#include <cstring>\n#include <SDL.h>\n' >"$dir/ok.cpp"
    printf '#include <unistd.h>\n' >"$dir/platform_posix.cpp"
    check "$dir" || { echo "self-test: a clean tree was refused"; exit 1; }
    for header in unistd.h sys/stat.h windows.h fcntl.h; do
        printf '#include <%s>\n' "$header" >"$dir/bad.cpp"
        if check "$dir" >/dev/null; then echo "self-test: <$header> outside the platform layer went unseen"; exit 1; fi
    done
    echo "self-test: system headers outside the platform layer are caught"
    exit 0
fi
src=${1:?usage: check_platform_headers.sh SRC_DIR | --self-test}
check "$src" && echo "only the platform layer includes system headers"
