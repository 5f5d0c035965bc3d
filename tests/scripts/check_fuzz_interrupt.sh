#!/usr/bin/env bash
# check_fuzz_interrupt.sh SOURCE_DIR BUILD_DIR
#
# scripts/fuzz.sh on this build's harnesses, two at once, interrupted as
# Ctrl-C interrupts it (SIGINT to its process group) once both run: each is
# reported as stopped ("fuzz STOP"), none as failed, the harness not started
# is named, and the script ends with status 130 after the harnesses.
set -euo pipefail
src="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
running=(fuzz_ini_files fuzz_psi_scanner)
for h in "${running[@]}"; do rm -f "$build/fuzz-logs/$h.log"; done

# A process group of its own, with SIGINT handled as in a terminal.
VARENHOLT_FUZZ_BUILD="$build" VARENHOLT_FUZZ_JOBS=2 \
  setsid env --default-signal=INT bash "$src/scripts/fuzz.sh" 120 "${running[@]}" fuzz_report_files >"$out" 2>&1 &
group=$!

# Both harnesses have started fuzzing (their handlers are in place).
deadline=$((SECONDS + 240))
for h in "${running[@]}"; do
  until grep -qs 'INITED' "$build/fuzz-logs/$h.log"; do
    if ((SECONDS > deadline)) || ! kill -0 "$group" 2>/dev/null; then
      echo "FAILED: $h did not start fuzzing"
      kill -KILL -- -"$group" 2>/dev/null || true
      cat "$out"
      exit 1
    fi
    sleep 0.5
  done
done

kill -INT -- -"$group"
rc=0
wait "$group" || rc=$?
cat "$out"
failures=()
((rc == 130)) || failures+=("fuzz.sh ended with $rc, not 130")
for h in "${running[@]}"; do
  grep -q "^fuzz STOP $h (interrupted after " "$out" || failures+=("$h was not reported as stopped")
done
if grep -q '^fuzz FAIL' "$out"; then failures+=("a stopped harness was reported as failed"); fi
grep -q '^fuzz.sh: interrupted: 2 harness(es) stopped early, 0 failed, 1 not started: fuzz_report_files$' "$out" ||
  failures+=("no summary naming the harness not started")
if ((${#failures[@]})); then
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "fuzz.sh reports an interrupt as one: all checks passed"
