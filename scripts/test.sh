#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# first the normal build (gcc, -O2, no debug information: nothing reads it), then the
# AddressSanitizer + UBSan build (clang), which also builds the libFuzzer
# harnesses for the short fuzzing run (scripts/configs.sh holds both
# configurations). Prints, at the end, the tests skipped and why, and the time
# of each stage.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/deps.sh
source scripts/configs.sh
jobs="${VARENHOLT_JOBS:-$(nproc)}"
# Many tests wait on timers and sockets rather than compute, so CTest runs
# more of them at once than there are cores.
test_jobs="${VARENHOLT_TEST_JOBS:-$((jobs * 3))}"
# The sanitizer build's tests take several times the CPU; at that load a busy
# main thread reads device answers late, so they run twice as many as cores.
san_test_jobs="${VARENHOLT_SAN_TEST_JOBS:-$((jobs * 2))}"
export QT_QPA_PLATFORM=offscreen

stages=()
stage_start=$SECONDS
stage_done() {
  local t=$((SECONDS - stage_start))
  stages+=("$(printf '%-18s %3d:%02d  %s' "$1" $((t / 60)) $((t % 60)) "$2")")
  stage_start=$SECONDS
}
report() {
  echo
  echo "Stage times (${jobs} build jobs, ${test_jobs} test jobs, ${san_test_jobs} sanitizer test jobs):"
  printf '  %s\n' "${stages[@]}"
  local t=$SECONDS
  printf '  %-18s %3d:%02d\n' "total" $((t / 60)) $((t % 60))
}
trap 'report_skipped; report' EXIT

# The tests CTest counted as skipped in a build folder's last run, each with
# the reason its test gave (GTEST_SKIP), so that a green run on a machine that
# cannot run them is not taken for a full one.
skipped=()
collect_skipped() {
  local log="$1/Testing/Temporary/LastTest.log" line
  [ -f "$log" ] || return 0
  while IFS= read -r line; do
    skipped+=("$1: $line")
  done < <(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = "" }
    / Skipped$/ { getline; reason = $0 }
    /^Skip regular expression found/ { print name " (" (reason == "" ? "no reason given" : reason) ")" }
  ' "$log")
}
report_skipped() {
  echo
  if ((${#skipped[@]} == 0)); then
    echo "Skipped tests: none"
  else
    echo "Skipped tests: ${#skipped[@]}"
    printf '  %s\n' "${skipped[@]}"
  fi
}

status=0
bash scripts/build.sh "$NORMAL_BUILD" "${NORMAL_OPTIONS[@]}"
stage_done "build" ok
rc=0; (cd "$NORMAL_BUILD" && ctest --output-on-failure -j "$test_jobs" --timeout 300) || rc=1
collect_skipped "$NORMAL_BUILD"
status=$((status | rc)); stage_done "tests" "$( ((rc)) && echo FAILED || echo ok)"

# One clang configuration for the sanitizer tests and the fuzzing harnesses.
# The sanitizer options the tests run with are built into the test programs
# (tests/SanitizerDefaults.cpp), so a ctest by hand in build-san runs them alike.
CC=clang CXX=clang++ bash scripts/build.sh "$SANITIZER_BUILD" "${SANITIZER_OPTIONS[@]}"
stage_done "sanitizer build" ok
rc=0; (cd "$SANITIZER_BUILD" && ctest --output-on-failure -j "$san_test_jobs" --timeout 600) || rc=1
collect_skipped "$SANITIZER_BUILD"
status=$((status | rc)); stage_done "sanitizer tests" "$( ((rc)) && echo FAILED || echo ok)"

# Coverage-guided fuzzing: every harness for a bounded time, a stall fails.
rc=0; VARENHOLT_FUZZ_BUILD="$repo/$SANITIZER_BUILD" VARENHOLT_FUZZ_JOBS="$jobs" \
  bash scripts/fuzz.sh "${VARENHOLT_FUZZ_SECONDS:-15}" || rc=1
status=$((status | rc)); stage_done "fuzzing" "$( ((rc)) && echo FAILED || echo ok)"
exit $status
