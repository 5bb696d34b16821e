#!/usr/bin/env bash
# Installs what is missing, builds, starts the test brokers, runs every test,
# then builds and runs the tests again under AddressSanitizer + UBSan.
set -uo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc)

./scripts/deps.sh || { echo "dependency installation failed"; exit 1; }

# ccache shares its cache between clones of the project and with the
# precompiled headers of the test binaries.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}

# Threads stay at normal priority in tests unless a test asks otherwise.
export ARVEX_NO_RT=1

# shellcheck source=scripts/brokers.sh
source scripts/brokers.sh
trap brokers_stop EXIT
brokers_start || { echo "a test broker did not start"; exit 1; }
# Tests that need a broker fail, rather than skip, when its port is missing.
export ARVEX_TEST_BROKERS=required

status=0
FAILURES=$(mktemp)

# The assertions and sanitizer reports of failing tests, kept apart from the
# machine's own chatter so that they close the output.
failures() { # build-dir title
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  {
    echo "== failures ($2)"
    grep -E -A12 ': Failure$|^ERROR: AddressSanitizer|runtime error:|^\[  FAILED  \]|C\+\+ exception' "$log" |
      grep -v -E '^(NTool |Loading tools|NToolStore|cutter list|Installed flag|Tool assembly)' | head -300
  } >>"$FAILURES"
}

# The tests GoogleTest skipped in a tree's last run, counted into the summary
# with their names and reasons: a skip that should not happen shows.
SKIPS=$(mktemp)
skips() { # build-dir title
  local log=$1/Testing/Temporary/LastTest.log listed
  [ -f "$log" ] || return 0
  listed=$(awk '/: Skipped$/ { getline why }
    /^\[  SKIPPED \] [^ ]+\.[^ ]+ \(/ { print "  " $4 ": " why; why = "" }' "$log" | sort -u)
  if [ -z "$listed" ]; then
    echo "== skipped ($2): 0" >>"$SKIPS"
  else
    { echo "== skipped ($2): $(wc -l <<<"$listed")"; echo "$listed"; } >>"$SKIPS"
  fi
}

build() { # dir extra-cmake-args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$JOBS" || return 1
}

# The benchmarks of the release tree, the sanitizer tree with clang (about
# half the compile time of gcc with the sanitizers, and a second compiler's
# warnings) and the fuzz targets (clang's too) are built at the lowest
# priority while the release tests run, which mostly wait on brokers, timers
# and simulated motion.
asan_build() {
  cmake --build "$ROOT/build" --target benches -j "$JOBS" || return 1
  # The fuzz targets are built in the sanitizer tree (ARVEX_FUZZ: the
  # libraries they fuzz carry the fuzzer's coverage there), not in a tree of
  # their own: that tree compiled those libraries and theirs a third time.
  build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DARVEX_SANITIZE=ON -DARVEX_FUZZ=ON
}

phase() { echo "== $1 ($(date +%T))"; }

phase build
# Optimised without debug information, assertions kept: the tests run at
# speed and the build costs about a third less than with full debug data.
release_built=0
if build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2; then
  release_built=1
else
  echo "build failed"; status=1
fi

ASAN_LOG="$ROOT/build-asan.log"
nice -n 19 bash -c "$(declare -f build asan_build); ROOT='$ROOT' JOBS='$JOBS'; asan_build" >"$ASAN_LOG" 2>&1 &
asan_pid=$!

if [ $release_built = 1 ]; then
  phase tests
  # Most suites spend their time waiting on brokers, timers and simulated
  # motion rather than computing: twice as many at once as there are cores.
  # The whole-machine suites (label "release") wait minutes on motion in real
  # time and use a few per cent of a core: up to eight of them run beside
  # those, in slots of their own, so they do not hold the others back.
  RESOURCES="$ROOT/build/test-resources.json"
  printf '{"version":{"major":1,"minor":0},"local":[{"cores":[{"id":"0","slots":%d}],"waits":[{"id":"0","slots":8}]}]}\n' \
    "$(( JOBS * 2 ))" >"$RESOURCES"
  (cd "$ROOT/build" && ctest -j "$(( JOBS * 2 + 8 ))" --resource-spec-file "$RESOURCES" --output-on-failure --timeout 600) ||
    { status=1; failures "$ROOT/build" release; }
  skips "$ROOT/build" release
fi

phase "build (benchmarks, asan+ubsan with clang, fuzz targets)"
if wait $asan_pid; then
  tail -1 "$ASAN_LOG"
  phase "tests (asan+ubsan)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Only the daemon's MQTT library's own leftovers are suppressed (see the
  # file); the application's MQTT library is not.
  export LSAN_OPTIONS=suppressions="$ROOT/scripts/lsan.supp"
  # The sanitizers slow every test several times over, and the cycle, drive
  # and daemon tests wait against wall-clock limits: four at once, whatever
  # the number of cores (on two, most of the four are waiting).
  (cd "$ROOT/build-asan" && ctest -j 4 -L unit --output-on-failure --timeout 900) || { status=1; failures "$ROOT/build-asan" asan+ubsan; }
  skips "$ROOT/build-asan" asan+ubsan

  # Both targets at once, each on a core of its own while nothing else runs.
  phase "fuzz (dcs packets and hmi message bodies, 30 s each, side by side)"
  export ARVEX_FUZZ_BUILD="$ROOT/build-asan"
  ./dcs/fuzz/run.sh 30 >"$ROOT/build-asan/fuzz-dcs.log" 2>&1 &
  dcs_fuzz_pid=$!
  ./hmi/fuzz/run.sh 30 >"$ROOT/build-asan/fuzz-hmi.log" 2>&1 &
  hmi_fuzz_pid=$!
  wait $dcs_fuzz_pid || { status=1; echo "dcs fuzzing failed"; }
  echo "-- dcs packets:"; cat "$ROOT/build-asan/fuzz-dcs.log"
  wait $hmi_fuzz_pid || { status=1; echo "hmi fuzzing failed"; }
  echo "-- hmi message bodies:"; cat "$ROOT/build-asan/fuzz-hmi.log"
else
  grep -E -B2 -A8 'error|FAILED' "$ASAN_LOG" | head -80
  echo "sanitizer or fuzz build failed (whole output: $ASAN_LOG)"; status=1
fi
phase end

cat "$SKIPS"
if [ -s "$FAILURES" ]; then cat "$FAILURES"; fi
rm -f "$FAILURES" "$SKIPS"
exit $status
