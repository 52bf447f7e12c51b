#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# scripts/install-deps against a fake dpkg-query and apt-get on PATH: which
# dpkg states count as installed, that a run with everything installed asks
# apt for nothing, and that a held package-manager lock (a lock of our own
# on a file of our own) is waited for with a message, up to the time given.
#   install_deps_test.sh path/to/scripts/install-deps
set -uo pipefail
script=$1
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The fake dpkg-query prints the status written in status/PACKAGE, and
# fails as the real one does for a package it does not know.
mkdir "$work/bin" "$work/status"
cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
for p; do :; done
[ -f "$work/status/\$p" ] || { echo "dpkg-query: no packages found matching \$p" >&2; exit 1; }
printf '%s\n' "\$(cat "$work/status/\$p")"
EOF
# The fake apt-get records its arguments.
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "\$*" >>"$work/apt-get.calls"
EOF
# A fake sudo too, so that a run as another user than root reaches the
# fake apt-get, never the real one.
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/sudo"
export PATH="$work/bin:$PATH"

# dpkg status | installed?
cases=$(cat <<'EOF'
install ok installed|yes
install ok triggers-pending|yes
install ok triggers-awaited|yes
hold ok installed|yes
install ok unpacked|no
install ok half-configured|no
install ok half-installed|no
install reinstreq half-installed|no
install reinstreq installed|no
deinstall ok config-files|no
unknown ok not-installed|no
|no
EOF
)
while IFS='|' read -r status want; do
  printf '%s\n' "$status" >"$work/status/pkg"
  got=$(bash -c 'source "$1"; installed pkg && echo yes || echo no' _ "$script")
  [ "$got" = "$want" ] || fail "status '$status': installed says $got, not $want"
done <<<"$cases"
rm -f "$work/status/pkg"
got=$(bash -c 'source "$1"; installed pkg && echo yes || echo no' _ "$script")
[ "$got" = no ] || fail "a package dpkg does not know counts as installed"

# Every package of every group installed, some with triggers pending: no
# output, no call to apt.
for p in $(sed -n 's/^  "[^|]*|\(.*\)"$/\1/p' "$script"); do
  printf 'install ok installed\n' >"$work/status/$p"
done
for p in libsdl1.2-dev tmux man-db; do printf 'install ok triggers-pending\n' >"$work/status/$p"; done
out=$(bash "$script" 2>&1) || fail "a run with everything installed failed: $out"
[ -z "$out" ] || fail "a run with everything installed said: $out"
[ -e "$work/apt-get.calls" ] && fail "a run with everything installed called apt-get: $(cat "$work/apt-get.calls")"

# One package unpacked but not configured: installed again, apt told to
# wait for its lock.
printf 'install ok unpacked\n' >"$work/status/tmux"
out=$(ZAMOKU_LOCK_FILES="$work/lock" bash "$script" 2>&1) || fail "a run with a package to install failed: $out"
grep -q ' install .* tmux$' "$work/apt-get.calls" 2>/dev/null || fail "tmux was not installed: $(cat "$work/apt-get.calls" 2>&1)"
grep -q 'DPkg::Lock::Timeout=[1-9]' "$work/apt-get.calls" || fail "apt-get was not told to wait for its lock: $(cat "$work/apt-get.calls")"
grep -qF 'installing tmux' <<<"$out" || fail "the install was not announced: $out"

# The lock: none held, held for a moment, held for longer than the wait.
touch "$work/lock"
wait_for() { ZAMOKU_LOCK_FILES="$work/lock" ZAMOKU_LOCK_WAIT=$1 bash -c 'source "$1"; wait_for_lock' _ "$script"; }
start=$SECONDS
out=$(wait_for 30 2>&1) || fail "no lock held, yet the wait failed: $out"
[ -z "$out" ] && [ $((SECONDS - start)) -le 1 ] || fail "no lock held, yet it waited: $out"

# The holder is the sleep itself, so that killing it ends the lock and
# leaves no process behind to hold the test's output open.
hold_lock() { (exec 8>"$work/lock" && flock 8 && exec sleep "$1") >/dev/null 2>&1 & holder=$!; }
hold_lock 3
sleep 0.5
start=$SECONDS
out=$(wait_for 30 2>&1) || fail "a lock held for 3 s was not waited for: $out"
grep -qF 'waiting for process' <<<"$out" || fail "the wait was not announced: $out"
[ $((SECONDS - start)) -ge 1 ] || fail "it did not wait for the lock to go"
wait "$holder"

hold_lock 30
sleep 0.5
start=$SECONDS
out=$(wait_for 2 2>&1) && fail "a lock held past the wait did not fail"
grep -qF 'still held' <<<"$out" || fail "the give-up was not explained: $out"
[ $((SECONDS - start)) -le 5 ] || fail "it waited $((SECONDS - start)) s, not 2"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
