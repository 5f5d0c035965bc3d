# The two build configurations the scripts use, sourced by run.sh and test.sh.
# build/: gcc, -O2 without debug information (nothing reads it), benchmarks on.
# build-san/: clang with AddressSanitizer and UBSan, -O0 with line tables only
# (all the sanitizers' reports read), the libFuzzer harnesses on.
NORMAL_BUILD=build
NORMAL_OPTIONS=(-DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DVARENHOLT_BENCH=ON -DVARENHOLT_SANITIZE=OFF -DVARENHOLT_FUZZ=OFF)
SANITIZER_BUILD=build-san
SANITIZER_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -gline-tables-only" "-DCMAKE_C_FLAGS_DEBUG=-O0 -gline-tables-only"
  -DVARENHOLT_BENCH=OFF -DVARENHOLT_SANITIZE=ON -DVARENHOLT_FUZZ=ON)
