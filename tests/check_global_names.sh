#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Checks that no global name of the libraries can meet a name of the program
# linked with them.  Every defined global symbol of the static library must
# be a ZAMOKU_ name, a zamoku_ name (C linkage, internal), or a C++ name in
# namespace zamoku or an anonymous one, in any of the forms C++ gives it
# (functions, const members, guard variables, statics of inline functions,
# thread-local wrappers); the shared library's dynamic table holds ZAMOKU_
# names alone.  Context_render_minibuffer_wordselect_str, kept under its old
# name for existing callers, is the one exception in both.  Prints each
# offender with its demangled form and fails on any.
#   usage: check_global_names.sh LIBZAMOKU.a LIBZAMOKU.so
set -euo pipefail
static_lib=${1:?usage: check_global_names.sh LIBZAMOKU.a LIBZAMOKU.so}
shared_lib=${2:?usage: check_global_names.sh LIBZAMOKU.a LIBZAMOKU.so}

exception='Context_render_minibuffer_wordselect_str'
# _Z, then a special name's prefix (guard variable, thread-local wrapper or
# initialiser, virtual table and type information), then an entity local to
# a function (Z) or not, then a nested name with its qualifiers, in zamoku
# (6zamoku) or an anonymous namespace (12_GLOBAL__N_1).
namespaced='_Z(GV|TH|TW|TV|TT|TI|TS)?Z?N[rVKRO]*(6zamoku|12_GLOBAL__N_1)'
static_ok="^(ZAMOKU_.*|zamoku_.*|$namespaced.*|$exception)\$"
shared_ok="^(ZAMOKU_.*|$exception)\$"

# "TYPE NAME" for every defined global symbol; the linker's section markers
# of a shared object are not names of the library.
globals() { nm "$@" --defined-only -g | awk 'NF >= 2 && $(NF-1) ~ /^[A-Za-z]$/ {print $(NF-1), $NF}' | sort -u; }

status=0
check() {  # what, pattern, then the "TYPE NAME" lines on stdin
    local what=$1 ok=$2 lines offenders
    lines=$(cat)
    if ! grep -q ' ZAMOKU_' <<<"$lines"; then
        echo "$what: no ZAMOKU_ symbol found: not the library?"
        status=1
        return
    fi
    offenders=$(awk -v ok="$ok" '$2 !~ ok' <<<"$lines")
    if [ -n "$offenders" ]; then
        echo "$what: global names outside the library's own:"
        while read -r type name; do
            demangled=$(c++filt "$name")
            if [ "$demangled" = "$name" ]; then echo "  $type $name"; else echo "  $type $name  ($demangled)"; fi
        done <<<"$offenders"
        status=1
    else
        echo "$what: $(wc -l <<<"$lines") global names, all the library's own"
    fi
}

check "$static_lib" "$static_ok" < <(globals "$static_lib")
check "$shared_lib" "$shared_ok" < <(globals -D "$shared_lib" | grep -vxE '[A-Za-z] (__bss_start|_edata|_end)')
exit $status
