#!/usr/bin/env bash
# Coverage-guided fuzzing of every reader of outside bytes (fuzz/): builds the
# libFuzzer harnesses with clang, AddressSanitizer and UBSan in build-fuzz,
# writes the seed corpus (the test fixture builders and ffmpeg) and runs every
# harness for a bounded time, several at once. A crash, a failed property, a
# leak, one input that runs longer than the input time-out, or a harness that
# does not end within its budget fails the run.
#
#   scripts/fuzz.sh [seconds per harness] [harness ...]
#
# Seconds default to 15; the harnesses to all of fuzz/fuzz_*.cpp. The corpus
# grows in build-fuzz/fuzz-corpus/<harness> from run to run; a finding is kept
# as build-fuzz/fuzz-findings/<harness>-<kind>-<hash> and can be rerun with
#   build-fuzz/bin/<harness> <file>
# Environment: VARENHOLT_FUZZ_JOBS (harnesses at once, default: the cores),
# VARENHOLT_FUZZ_INPUT_TIMEOUT (seconds one input may take, default 10),
# VARENHOLT_FUZZ_ARGS (more libFuzzer options, e.g. "-max_len=200000"),
# VARENHOLT_FUZZ_BUILD (another build folder configured for fuzzing to use,
# e.g. scripts/test.sh's build-san, instead of build-fuzz).
#
# A folder already configured for fuzzing (clang, -DVARENHOLT_FUZZ=ON, a
# finished configure) is built as it is, whoever configured it: this script,
# scripts/build.sh or the commands of docs/fuzzing.md. Any other build-fuzz is
# configured afresh through scripts/build.sh.
#
# An interrupt (Ctrl-C, or TERM) stops every harness running: each is reported
# as "fuzz STOP", the harnesses not started yet are named, and the script ends
# with status 130 once all have stopped.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
seconds="${1:-15}"
if (($#)); then shift; fi
jobs="${VARENHOLT_FUZZ_JOBS:-$(nproc)}"
input_timeout="${VARENHOLT_FUZZ_INPUT_TIMEOUT:-10}"
build="${VARENHOLT_FUZZ_BUILD:-$repo/build-fuzz}"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null || true; }
if [ -f "$build/build.ninja" ] && [ "$(cache_value VARENHOLT_FUZZ)" = ON ] &&
   [[ "$(basename "$(cache_value CMAKE_CXX_COMPILER)")" == clang* ]]; then
  cmake --build "$build" -j "$jobs" --target fuzz_all
elif [ -n "${VARENHOLT_FUZZ_BUILD:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
  echo "fuzz.sh: $build holds no finished configure for fuzzing (clang, -DVARENHOLT_FUZZ=ON):" \
    "configure it so, or leave VARENHOLT_FUZZ_BUILD unset; the folder is left as it is" >&2
  exit 2
else
  CC=clang CXX=clang++ VARENHOLT_JOBS="$jobs" bash scripts/build.sh "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARENHOLT_FUZZ=ON -DVARENHOLT_BENCH=OFF -- fuzz_all
fi

harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for f in fuzz/fuzz_*.cpp; do
    harnesses+=("$(basename "$f" .cpp)")
  done
fi

# Seeds: the fixture builders, and a stream of ffmpeg's muxer behind each
# harness's option bytes where the harness reads a stream.
seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/bin/fuzz_seeds" "$seeds" "$repo"
if command -v ffmpeg >/dev/null; then
  muxed="$build/ffmpeg.ts"
  if ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -f lavfi -i sine=frequency=440 -t 1 \
       -c:v mpeg2video -c:a mp2 -f mpegts "$muxed"; then
    { printf '\003\000\000\000\000\000'; cat "$muxed"; } >"$seeds/fuzz_ts_analysis/seed-ffmpeg"
    { printf '\144\000'; cat "$muxed"; } >"$seeds/fuzz_psi_scanner/seed-ffmpeg"
    { printf '\000\000\000\000\000\000\000'; cat "$muxed"; } >"$seeds/fuzz_capture_frames/seed-ffmpeg"
    { printf '\000\012'; cat "$muxed"; } >"$seeds/fuzz_psi_program/seed-ffmpeg"
  else
    echo "ffmpeg could not make a stream: its seeds are left out" >&2
  fi
else
  echo "ffmpeg not found: its seeds are left out" >&2
fi

logs="$build/fuzz-logs"
findings="$build/fuzz-findings"
mkdir -p "$logs" "$findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Runs one harness and says how it ended: 0 passed, 1 failed, 3 stopped by an
# interrupt.
run_one() {
  local h="$1"
  local corpus="$build/fuzz-corpus/$h"
  local log="$logs/$h.log"
  mkdir -p "$corpus"
  if [ -d "$seeds/$h" ]; then cp -n "$seeds/$h"/* "$corpus"/ 2>/dev/null || true; fi
  local rc=0
  # An interrupt or a TERM to the script's process group ends the harness,
  # never this report: a subshell started in the background takes the
  # script's own INT trap back to the default, and a shell whose command
  # substitution dies of an INT kills itself with it.
  trap : INT TERM
  # libFuzzer stops itself after the budget; the outer limit catches a
  # harness that cannot stop. --foreground keeps the harness in the script's
  # process group, so an interrupt (Ctrl-C) or a job's end reaches it too.
  timeout --foreground -k 10 $((seconds + 120)) "$build/bin/$h" -max_total_time="$seconds" -timeout="$input_timeout" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$h-" ${VARENHOLT_FUZZ_ARGS:-} \
    "$corpus" >"$log" 2>&1 || rc=$?
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
  if ((rc == 0)); then
    echo "fuzz PASS $h ($runs inputs in ${seconds}s)"
  elif ((rc != 124)) && grep -q 'libFuzzer: run interrupted' "$log"; then
    # libFuzzer's own end on SIGINT or SIGTERM (exit code 72): no finding.
    echo "fuzz STOP $h (interrupted after $runs inputs; the corpus keeps what it found)"
    return 3
  else
    echo "fuzz FAIL $h (exit $rc; log $log)"
    tail -n 40 "$log" | sed "s/^/  $h: /"
    return 1
  fi
}

# The harnesses run in the background, at most $jobs at once. An interrupt
# (Ctrl-C reaches the harnesses too; a signal to this script alone is passed
# on to each harness's time limit, which passes it to the harness) starts no
# more, and the script waits for the running ones to report.
declare -A running=()
interrupted=0
stop() {
  interrupted=1
  local pid
  for pid in "${!running[@]}"; do pkill -INT -x -P "$pid" timeout 2>/dev/null || true; done
}
trap stop INT TERM
failed=0
stopped=0
# Counts how one harness's report ended: 0 passed, 3 stopped, 1 failed; any
# other status is a report killed before it said how its harness ended.
ended() {
  local h="${running[$1]}"
  unset "running[$1]"
  case $2 in
    0) ;;
    3) stopped=$((stopped + 1)) ;;
    1) failed=$((failed + 1)) ;;
    *)
      if ((interrupted)); then
        echo "fuzz STOP $h (interrupted; its report was cut short, status $2)"
        stopped=$((stopped + 1))
      else
        echo "fuzz FAIL $h (its report ended with status $2; log $logs/$h.log)"
        failed=$((failed + 1))
      fi
      ;;
  esac
}
reap() {
  local pid="" rc=0
  wait -n -p pid "${!running[@]}" 2>/dev/null || rc=$?
  if [ -n "${pid:-}" ]; then
    ended "$pid" "$rc"
  elif ((rc == 127)); then
    # None of them is a job any more: the shell collects a job killed by a
    # signal itself, and wait -n no longer knows it; waiting for its number
    # still gives its status.
    for pid in "${!running[@]}"; do
      rc=0
      wait "$pid" 2>/dev/null || rc=$?
      ended "$pid" "$rc"
    done
  fi # otherwise the wait was cut short by the interrupt: the caller waits again
}
started=0
for h in "${harnesses[@]}"; do
  while ((${#running[@]} >= jobs && !interrupted)); do reap; done
  ((interrupted)) && break
  run_one "$h" &
  running[$!]="$h"
  started=$((started + 1))
done
while ((${#running[@]})); do reap; done

if ((interrupted)); then
  unstarted=("${harnesses[@]:started}")
  echo "fuzz.sh: interrupted: $stopped harness(es) stopped early, $failed failed," \
    "${#unstarted[@]} not started${unstarted[*]:+: ${unstarted[*]}}"
  exit 130
fi
exit $((failed > 0))
