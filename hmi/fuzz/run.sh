#!/usr/bin/env bash
# Builds the HMI message fuzz target with clang (libFuzzer, AddressSanitizer,
# UBSan) and runs it for a while from the seed corpus of valid bodies.
#   hmi/fuzz/run.sh [seconds]      (default 60)
#   hmi/fuzz/run.sh --build-only   (builds the target, runs nothing)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD_ONLY=0
[ "$SECONDS_TO_RUN" = --build-only ] && BUILD_ONLY=1
# ARVEX_FUZZ_BUILD names a sanitizer tree configured with -DARVEX_FUZZ=ON
# (the test script's, whose fuzzed libraries carry the fuzzer's coverage):
# the target is built there. Otherwise a tree of its own, build-fuzz.
if [ -n "${ARVEX_FUZZ_BUILD:-}" ]; then
  BUILD=$ARVEX_FUZZ_BUILD
else
  BUILD="$ROOT/build-fuzz"
  FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARVEX_BENCH=OFF -DARVEX_FUZZ=ON -DARVEX_MIMALLOC=OFF \
    "-DCMAKE_C_FLAGS=$FLAGS" "-DCMAKE_CXX_FLAGS=$FLAGS" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$BUILD" --target hmi_fuzz -j "${JOBS:-$(nproc)}"
[ $BUILD_ONLY = 0 ] || exit 0

# Work on a copy so that the checked-in seeds stay as they are.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$ROOT"/hmi/fuzz/corpus/* "$WORK"/
cd "$WORK"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$BUILD/hmi/hmi_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=32768 -timeout=10 \
  -rss_limit_mb=4096 "$WORK" >"$WORK/fuzz.log" 2>&1 || { tail -60 "$WORK/fuzz.log"; exit 1; }
tail -3 "$WORK/fuzz.log"
