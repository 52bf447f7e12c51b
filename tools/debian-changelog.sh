#!/bin/sh
# SPDX-License-Identifier: Zlib
# Writes CHANGELOG.md as a Debian changelog: each "## VERSION (YYYY-MM-DD)"
# section becomes an entry, and an "## Unreleased" one an UNRELEASED entry
# of the package's own version, dated SOURCE_DATE_EPOCH or the file's time.
#   debian-changelog.sh CHANGELOG.md SOURCE PACKAGE_VERSION 'NAME <MAIL>' OUT
set -eu
in=$1 source=$2 version=$3 maintainer=$4 out=$5
epoch=${SOURCE_DATE_EPOCH:-$(stat -c %Y "$in")}
unreleased_date=$(LC_ALL=C date -u -R -d "@$epoch")
LC_ALL=C awk -v source="$source" -v version="$version" -v maintainer="$maintainer" \
  -v unreleased_date="$unreleased_date" '
function rfc2822(day,   cmd, d) {            # a release day, at noon UTC
  fflush()                                  # before the child shares the buffer
  cmd = "LC_ALL=C date -u -R -d \"" day " 12:00\""
  cmd | getline d
  close(cmd)
  if (d == "") { print "bad date " day > "/dev/stderr"; exit 1 }
  return d
}
function finish() {
  if (open) printf "\n -- %s  %s\n", maintainer, date
  open = 0
}
/^## / {
  finish()
  if ($2 == "Unreleased") { v = version; dist = "UNRELEASED"; date = unreleased_date }
  else {
    v = $2; dist = "unstable"
    if (match($0, /\([0-9]+-[0-9]+-[0-9]+\)/) == 0) { print "no date: " $0 > "/dev/stderr"; exit 1 }
    date = rfc2822(substr($0, RSTART + 1, RLENGTH - 2))
  }
  if (entries++) print ""
  printf "%s (%s) %s; urgency=medium\n\n", source, v, dist
  open = 1; blank = 0; printed = 0
  next
}
!open { next }                              # the title above the first entry
/^[ \t]*$/ { blank = 1; next }
{
  if (blank && printed) print ""
  blank = 0
  line = $0
  if (sub(/^- /, "* ", line)) print "  " line   # an item
  else if (sub(/^  /, "", line)) print "    " line  # its continuation
  else print "  " line                          # a paragraph of its own
  printed = 1
}
END {
  finish()
  if (!entries) { print "no entries" > "/dev/stderr"; exit 1 }
}' "$in" >"$out"
