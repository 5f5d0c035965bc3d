#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# first the normal build (gcc, -O2, no debug information: nothing reads it), then the
# AddressSanitizer + UBSan build (clang), which also builds the libFuzzer
# harnesses for the short fuzzing run. Prints the time of each stage at the end.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/deps.sh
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
trap report EXIT

status=0
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
stage_done "build" ok
rc=0; (cd build && ctest --output-on-failure -j "$test_jobs" --timeout 300) || rc=1
status=$((status | rc)); stage_done "tests" "$( ((rc)) && echo FAILED || echo ok)"

# One clang configuration for the sanitizer tests and the fuzzing harnesses;
# line tables are all the sanitizers' reports read.
CC=clang CXX=clang++ bash scripts/build.sh build-san -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O0 -gline-tables-only" \
  -DVARENHOLT_SANITIZE=ON -DVARENHOLT_FUZZ=ON -DVARENHOLT_BENCH=OFF
stage_done "sanitizer build" ok
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
rc=0; (cd build-san && ctest --output-on-failure -j "$san_test_jobs" --timeout 600 -LE no_sanitizer) || rc=1
status=$((status | rc)); stage_done "sanitizer tests" "$( ((rc)) && echo FAILED || echo ok)"
unset ASAN_OPTIONS UBSAN_OPTIONS

# Coverage-guided fuzzing: every harness for a bounded time, a stall fails.
rc=0; VARENHOLT_FUZZ_BUILD="$repo/build-san" VARENHOLT_FUZZ_JOBS="$jobs" \
  bash scripts/fuzz.sh "${VARENHOLT_FUZZ_SECONDS:-15}" || rc=1
status=$((status | rc)); stage_done "fuzzing" "$( ((rc)) && echo FAILED || echo ok)"
exit $status
