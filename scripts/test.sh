#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# first the normal build, then the AddressSanitizer + UBSan build.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/deps.sh
jobs="${VARENHOLT_JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
status=0
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVARENHOLT_SANITIZE=ON -DVARENHOLT_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600 -LE no_sanitizer) || status=1
unset ASAN_OPTIONS UBSAN_OPTIONS

# Coverage-guided fuzzing: every harness for a bounded time, a stall fails.
VARENHOLT_FUZZ_JOBS="$jobs" bash scripts/fuzz.sh "${VARENHOLT_FUZZ_SECONDS:-15}" || status=1
exit $status
