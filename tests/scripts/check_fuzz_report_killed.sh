#!/usr/bin/env bash
# check_fuzz_report_killed.sh SOURCE_DIR BUILD_DIR
#
# scripts/fuzz.sh on two of this build's harnesses, one harness's report
# killed while the script is held, then a TERM to the script alone: the shell
# collects a report killed by a signal by itself while it runs its trap, and
# `wait -n` no longer knows that job. The script must still name it, stop the
# other harness, and end with status 130, never wait on for it.
set -euo pipefail
src="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
out="$(mktemp)"
group=""
cleanup() {
  # The killed report's harness outlives it; it is in the script's group.
  if [ -n "$group" ]; then kill -KILL -- -"$group" 2>/dev/null || true; fi
  rm -f "$out"
}
trap cleanup EXIT
killed=fuzz_device_answers
other=fuzz_report_store
for h in "$killed" "$other"; do rm -f "$build/fuzz-logs/$h.log"; done

VARENHOLT_FUZZ_BUILD="$build" VARENHOLT_FUZZ_JOBS=2 \
  setsid env --default-signal=INT bash "$src/scripts/fuzz.sh" 120 "$killed" "$other" fuzz_psi_program >"$out" 2>&1 &
group=$!

fail() {
  echo "FAILED: $*"
  head -c 20000 "$out"
  exit 1
}

deadline=$((SECONDS + 240))
for h in "$killed" "$other"; do
  until grep -qs 'INITED' "$build/fuzz-logs/$h.log"; do
    if ((SECONDS > deadline)) || ! kill -0 "$group" 2>/dev/null; then fail "$h did not start fuzzing"; fi
    sleep 0.5
  done
done

# The report is the parent of the harness's time limit.
limit="$(pgrep -g "$group" -f "timeout --foreground .*/bin/$killed " | head -n 1)"
[ -n "$limit" ] || fail "no time limit found for $killed"
report="$(ps -o ppid= -p "$limit" | tr -d ' ')"
[ "$report" != "$group" ] || fail "the time limit of $killed is the script's own child"

# Held, the script cannot take the report's end while it waits; the TERM is
# handled first once it runs again, and its trap collects the dead report.
state() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true; }
kill -STOP "$group"
until [ "$(state "$group")" = T ]; do
  ((SECONDS < deadline)) || fail "fuzz.sh was not held"
  sleep 0.1
done
kill -KILL "$report"
until [ "$(state "$report")" = Z ]; do
  ((SECONDS < deadline)) || { kill -CONT "$group"; fail "the killed report did not end"; }
  sleep 0.1
done
kill -TERM "$group"
kill -CONT "$group"

end=$((SECONDS + 120))
while kill -0 "$group" 2>/dev/null && [ "$(state "$group")" != Z ]; do
  ((SECONDS < end)) || fail "fuzz.sh did not end after its TERM: it waits for a report that no longer runs"
  sleep 0.5
done
rc=0
wait "$group" || rc=$?
head -c 20000 "$out"
failures=()
((rc == 130)) || failures+=("fuzz.sh ended with $rc, not 130")
grep -q "^fuzz STOP $killed (interrupted; its report was cut short, status 137)" "$out" ||
  failures+=("the killed report of $killed was not named")
grep -q "^fuzz STOP $other (interrupted after " "$out" || failures+=("$other was not reported as stopped")
grep -q '^fuzz.sh: interrupted: 2 harness(es) stopped early, 0 failed, 1 not started: fuzz_psi_program$' "$out" ||
  failures+=("no summary naming the harness not started")
if ((${#failures[@]})); then
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "fuzz.sh names a report killed under it and ends: all checks passed"
