#!/usr/bin/env bash
# Builds every target (the benchmarks too) file by file, without unity
# batches, as a developer does before they stop: in a unity batch a source
# file also sees what the files before it included and the namespaces they
# opened, so a file that would not compile on its own goes unnoticed by the
# release and sanitizer trees and by CI, which all build in batches.
#
#   scripts/check-nounity.sh [build-folder]     (default build-nounity/)
#
# Unoptimised and without debug information, the cheapest code to make; the
# build folder is kept, and ccache keeps the objects, so a later run compiles
# only what changed since. ARVEX_BUILD_JOBS sets the parallel jobs (default 2,
# the shared machine's share). The exit status is the build's; the last line
# says whether every target built.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-nounity}

if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$(pwd)
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

cmake -S . -B "$BUILD" -G Ninja -DARVEX_UNITY=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_C_FLAGS_DEBUG=-g0 >/dev/null || {
  echo "check-nounity: cmake could not configure $BUILD"; exit 1; }
if nice cmake --build "$BUILD" -j "${ARVEX_BUILD_JOBS:-2}" --target all benches -- -k 0 >"$BUILD/check.log" 2>&1; then
  echo "check-nounity: every target builds without unity batches ($BUILD)"
  exit 0
fi
grep -E -A12 '^FAILED: ' "$BUILD/check.log" | head -120
echo "check-nounity: $(grep -c '^FAILED: ' "$BUILD/check.log") step(s) failed without unity batches (whole output: $BUILD/check.log)"
exit 1
