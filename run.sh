#!/usr/bin/env bash
# Builds and runs the main job. Today that is the foundation's self check;
# it becomes the edger application in simulation once that exists.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/arvex-app ]; then
  exec build/app/arvex-app "$@"
fi
echo "The edger application is not built yet; running the test suite instead."
cd build && exec ctest -j "$(nproc)" --output-on-failure
