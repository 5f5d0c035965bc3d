# The two build configurations the scripts use, sourced by run.sh and test.sh.
# build/: gcc, -O2 without debug information (nothing reads it), benchmarks on.
# build-san/: clang with AddressSanitizer and UBSan, -O1 with line tables only
# (all the sanitizers' reports read), the libFuzzer harnesses on. -O1, as the
# sanitizers' and libFuzzer's documentation advise: it builds in 1.7 times the
# processor time of -O0, and its tests and harnesses run two to three times as
# fast (docs/fuzzing.md).
NORMAL_BUILD=build
NORMAL_OPTIONS=(-DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DVARENHOLT_BENCH=ON -DVARENHOLT_SANITIZE=OFF -DVARENHOLT_FUZZ=OFF)
SANITIZER_BUILD=build-san
SANITIZER_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only"
  -DVARENHOLT_BENCH=OFF -DVARENHOLT_SANITIZE=ON -DVARENHOLT_FUZZ=ON)
