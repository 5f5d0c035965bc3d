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
# VARENHOLT_FUZZ_BUILD (a build folder configured with -DVARENHOLT_FUZZ=ON to
# use as it is, e.g. scripts/test.sh's build-san, instead of build-fuzz).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
seconds="${1:-15}"
if (($#)); then shift; fi
jobs="${VARENHOLT_FUZZ_JOBS:-$(nproc)}"
input_timeout="${VARENHOLT_FUZZ_INPUT_TIMEOUT:-10}"
build="${VARENHOLT_FUZZ_BUILD:-$repo/build-fuzz}"

if [ -z "${VARENHOLT_FUZZ_BUILD:-}" ] || [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARENHOLT_FUZZ=ON \
    -DVARENHOLT_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzz_all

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

run_one() {
  local h="$1"
  local corpus="$build/fuzz-corpus/$h"
  mkdir -p "$corpus"
  if [ -d "$seeds/$h" ]; then cp -n "$seeds/$h"/* "$corpus"/ 2>/dev/null || true; fi
  local rc=0
  # libFuzzer stops itself after the budget; the outer limit catches a
  # harness that cannot stop. --foreground keeps the harness in the script's
  # process group, so an interrupt (Ctrl-C) or a job's end stops it too.
  timeout --foreground -k 10 $((seconds + 120)) "$build/bin/$h" -max_total_time="$seconds" -timeout="$input_timeout" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$h-" ${VARENHOLT_FUZZ_ARGS:-} \
    "$corpus" >"$logs/$h.log" 2>&1 || rc=$?
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$h.log" | grep -o '[0-9]*$' || echo '?')"
  if ((rc == 0)); then
    echo "fuzz PASS $h ($runs inputs in ${seconds}s)"
  else
    echo "fuzz FAIL $h (exit $rc; log $logs/$h.log)"
    tail -n 40 "$logs/$h.log" | sed "s/^/  $h: /"
    return 1
  fi
}
export -f run_one
export build seeds logs findings seconds input_timeout

status=0
printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || status=1
exit $status
