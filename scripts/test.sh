#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite: the normal
# build, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzzers for a bounded time.
#   ZWR_QUICK=1   only the normal build and its tests
#   ZWR_FUZZ_SECONDS=n   time per fuzzer (default 10)
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
JOBS=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")

[ -n "$ZWR_QUICK" ] && exit 0

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DZWR_SANITIZE=ON -DZWR_BENCH=OFF >/dev/null
cmake --build build-san -j "$JOBS"
(cd build-san && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$JOBS")

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZWR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$JOBS"
SECONDS_PER_FUZZER=${ZWR_FUZZ_SECONDS:-10}
for f in build-fuzz/bin/*_fuzz; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=""
    [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
    echo "fuzzing $name for ${SECONDS_PER_FUZZER}s"
    "$f" -max_total_time="$SECONDS_PER_FUZZER" -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus" $seeds 2>build-fuzz/$name.log \
        || { tail -50 build-fuzz/$name.log; exit 1; }
done
echo "all tests passed"
