#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Keeps the graph of src/ one-way, from what the compiler and the linker see
# rather than from the text of #include lines:
#  - every source and header under SRC_DIR (subfolders too) is run through
#    the preprocessor for its dependencies (-M), with the build's flags, so
#    that angle-bracket includes, includes through macros and spliced lines
#    are seen as the build sees them;
#  - every object's undefined symbols (nm) are matched with the object that
#    defines them, so that a call reaches its layer whatever header declared
#    it (the public header included).
# A file may use its own layer and those below, never one above nor one
# standing beside its own; a file in no layer fails too.
#
#   usage: check_layers.sh --map LAYERS --src SRC_DIR --cxx COMPILER
#                          [--nm NM] [--flags FILE] [--objects ROOT OBJECT...]
#   LAYERS   the layer map (tests/layers.txt)
#   NM       the build's symbol lister (nm by default)
#   FILE     the build's preprocessor and compiler flags, one a line
#   ROOT     the folder the objects are under, laid out as the sources are
#            (ROOT/sub/x.cpp.o is the object of SRC_DIR/sub/x.cpp); without
#            --objects every source is compiled here with the flags.
set -euo pipefail

usage() {
    echo "usage: check_layers.sh --map LAYERS --src SRC_DIR --cxx COMPILER [--nm NM] [--flags FILE]" \
        "[--objects ROOT OBJECT...]" >&2
    exit 2
}
map='' src='' cxx='' nm=nm flags_file='' objects_root=''
objects=()
while [ $# -gt 0 ]; do
    case $1 in
    --map) map=${2:?}; shift 2 ;;
    --src) src=${2:?}; shift 2 ;;
    --cxx) cxx=${2:?}; shift 2 ;;
    --nm) nm=${2:?}; shift 2 ;;
    --flags) flags_file=${2:?}; shift 2 ;;
    --objects) # a build may hand the objects over as one list
        objects_root=${2:?}; shift 2
        for o in "$@"; do IFS=';' read -r -a part <<<"$o"; objects+=("${part[@]}"); done
        break ;;
    *) usage ;;
    esac
done
[ -n "$map" ] && [ -n "$src" ] && [ -n "$cxx" ] || usage
[ -d "$src" ] || { echo "no folder $src"; exit 1; }
src=$(cd "$src" && pwd -P)

flags=()
if [ -n "$flags_file" ]; then
    while IFS= read -r f; do [ -n "$f" ] && flags+=("$f"); done <"$flags_file"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the map: layer levels, and each file's layer ---------------------------------
# levels.tsv: NAME LEVEL; files.tsv: PATH NAME
if ! awk -v levels="$work/levels.tsv" -v files="$work/files.tsv" '
    { sub(/#.*/, "") }
    NF == 0 { next }
    $1 == "layer" {
        if (NF < 2) { print FILENAME ":" FNR ": a layer line names at least one layer"; bad = 1; next }
        level++
        for (i = 2; i <= NF; i++) {
            if ($i in level_of) { print FILENAME ":" FNR ": layer " $i " named twice"; bad = 1 }
            level_of[$i] = level
            print $i "\t" level > levels
        }
        next
    }
    NF != 2 { print FILENAME ":" FNR ": expected: PATH LAYER"; bad = 1; next }
    !($2 in level_of) { print FILENAME ":" FNR ": " $2 " is not a layer named above"; bad = 1; next }
    $1 in placed { print FILENAME ":" FNR ": " $1 " placed twice"; bad = 1; next }
    { placed[$1] = 1; print $1 "\t" $2 > files }
    END { close(levels); close(files); exit bad }' "$map"; then
    exit 1
fi
touch "$work/levels.tsv" "$work/files.tsv"

fail=0
# Every placed file is there, so that the map follows the tree.
while IFS=$'\t' read -r path _; do
    if [ ! -f "$src/$path" ]; then
        echo "$path: placed in $map but not in $src"
        fail=1
    fi
done <"$work/files.tsv"

# --- what the compiler sees ----------------------------------------------------
# The sources and headers, by what their names say they are.
(cd "$src" && find . -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' \
    -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' -o -name '*.inc' -o -name '*.ipp' \) | sed 's|^\./||' |
    LC_ALL=C sort) >"$work/code.txt"
if [ ! -s "$work/code.txt" ]; then
    echo "no sources found in $src"
    exit 1
fi

language_of() {
    case $1 in
    *.c) echo c ;;
    *.cc | *.cpp | *.cxx) echo c++ ;;
    *) echo c++-header ;;
    esac
}

# edges.tsv: FROM (under src) TO (as the compiler names it, absolute)
: >"$work/edges.tsv"
while IFS= read -r rel; do
    # -MG lets a header that is missing here (another system's, a generated
    # one not yet made) stand as a name; names that are not absolute paths
    # were found nowhere and are no file of the tree.
    if ! deps=$(cd "$work" && "$cxx" -x "$(language_of "$rel")" -I "$src" "${flags[@]}" -w -M -MG "$src/$rel" 2>"$work/err"); then
        echo "$rel: the preprocessor fails:"
        sed 's/^/    /' "$work/err"
        fail=1
        continue
    fi
    printf '%s\n' "$deps" | sed -e 's/\\$//' -e 's/^[^:]*://' | tr ' \t' '\n\n' | grep '^/' |
        sed "s|^|$rel\t|" >>"$work/edges.tsv" || true
done <"$work/code.txt"

# The files the compiler reached, each as its path under src (or "-" for a
# file outside it), resolved once.
cut -f2 "$work/edges.tsv" | LC_ALL=C sort -u >"$work/reached.txt"
xargs -r -d '\n' realpath -m -- <"$work/reached.txt" | awk -v src="$src/" '
    { print (index($0, src) == 1 ? substr($0, length(src) + 1) : "-") }' |
    paste "$work/reached.txt" - >"$work/resolved.tsv"

# The check of one use, shared by both graphs: prints the fault and fails.
check_awk='
    BEGIN { FS = "\t" }
    FILENAME == levels { level[$1] = $2; next }
    FILENAME == files  { layer[$1] = $2; next }
    function place(f) { return (f in layer) ? layer[f] " layer" : "no layer" }
    function allowed(from, to) {
        if (!(from in layer) || !(to in layer)) return 0
        a = layer[from]; b = layer[to]
        return a == b || level[b] < level[a]
    }'

: >"$work/report"
awk "$check_awk"'
    FILENAME == resolved { as[$1] = $2; next }
    {
        to = as[$2]
        if (to == "-" || to == $1) next
        if (!($1 in layer)) noplace[$1] = 1
        if (!(to in layer)) noplace[to] = 1
        if (!allowed($1, to) && !seen[$1 " " to]++) print $1 " (" place($1) ") includes " to " (" place(to) ")"
    }
    END { for (f in noplace) print f ": in no layer (place it in " map ")" }
' levels="$work/levels.tsv" files="$work/files.tsv" resolved="$work/resolved.tsv" map="$map" \
    "$work/levels.tsv" "$work/files.tsv" "$work/resolved.tsv" "$work/edges.tsv" >>"$work/report"

# A source or header nothing includes is in no layer all the same.
awk -F '\t' -v map="$map" '
    NR == FNR { placed[$1] = 1; next }
    !($1 in placed) { print $1 ": in no layer (place it in " map ")" }' "$work/files.tsv" "$work/code.txt" >>"$work/report"

# --- what the linker sees -------------------------------------------------------
# syms.tsv: SOURCE KIND SYMBOL, KIND D for a global definition, U for a use.
if [ -z "$objects_root" ]; then
    objects_root=$work/objects
    objects=()
    while IFS= read -r rel; do
        case $rel in *.c | *.cc | *.cpp | *.cxx) ;; *) continue ;; esac
        mkdir -p "$(dirname "$objects_root/$rel")"
        if ! "$cxx" -x "$(language_of "$rel")" -I "$src" "${flags[@]}" -c "$src/$rel" -o "$objects_root/$rel.o" \
            2>"$work/err"; then
            echo "$rel: does not compile:"
            sed 's/^/    /' "$work/err"
            fail=1
            continue
        fi
        objects+=("$objects_root/$rel.o")
    done <"$work/code.txt"
fi
objects_root=${objects_root%/}
: >"$work/syms.tsv"
for obj in "${objects[@]}"; do
    case $obj in
    "$objects_root"/*.o) rel=${obj#"$objects_root"/}; rel=${rel%.o} ;;
    *) echo "$obj: not an object under $objects_root"; fail=1; continue ;;
    esac
    if [ ! -f "$src/$rel" ]; then
        echo "$obj: no source $rel in $src"
        fail=1
        continue
    fi
    "$nm" -P "$obj" | awk -v rel="$rel" '
        $2 ~ /^[Uwv]$/ { print rel "\tU\t" $1; next }
        $2 ~ /^[A-TV-Zu]$/ { print rel "\tD\t" $1 }' >>"$work/syms.tsv"
done

# A use is fine when some object of an allowed layer defines the symbol (an
# inline function may be defined in many); symbols no object defines come
# from outside the library.
awk "$check_awk"'
    $2 == "D" { def[$3] = def[$3] " " $1; next }
    $2 == "U" { n++; user[n] = $1; sym[n] = $3 }
    END {
        for (i = 1; i <= n; i++) {
            if (!(sym[i] in def)) continue
            k = split(def[sym[i]], by, " ")
            ok = 0
            for (j = 1; j <= k; j++) if (by[j] == user[i] || allowed(user[i], by[j])) ok = 1
            if (!ok && !seen[user[i] " " by[1]]++)
                print user[i] " (" place(user[i]) ") uses " sym[i] " of " by[1] " (" place(by[1]) ")"
        }
    }' levels="$work/levels.tsv" files="$work/files.tsv" \
    "$work/levels.tsv" "$work/files.tsv" "$work/syms.tsv" >>"$work/report"

if [ -s "$work/report" ]; then
    LC_ALL=C sort -u "$work/report" | { command -v c++filt >/dev/null && c++filt || cat; }
    fail=1
fi
if [ "$fail" = 0 ]; then
    echo "$(wc -l <"$work/code.txt") files and ${#objects[@]} objects use their own layer and those below"
fi
exit "$fail"
