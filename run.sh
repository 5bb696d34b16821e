#!/usr/bin/env bash
# Builds and runs the main job.
#
# The edger application does not exist yet; the deepest program that does is
# the I/O daemon. It runs here on its simulated I2C boards and machine model,
# against a private MQTT broker on a free loopback port, until Ctrl-C (or for
# ARVEX_RUN_SECONDS seconds when that is set). Watch its topics with
#   mosquitto_sub -p <port> -t 'kv4/#' -v
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 >/dev/null
cmake --build build -j "$(nproc)" --target morvane-plc

# shellcheck source=scripts/brokers.sh
source scripts/brokers.sh
trap brokers_stop EXIT
brokers_start mqtt
[ -n "${ARVEX_TEST_MQTT_PORT:-}" ] || { echo "the MQTT broker did not start"; exit 1; }
echo "morvane-plc (simulated boards) on mqtt://127.0.0.1:$ARVEX_TEST_MQTT_PORT; topics under kv4/"

cmd=(build/plc/morvane-plc --sim --stderr --broker "tcp://127.0.0.1:$ARVEX_TEST_MQTT_PORT")
if [ -n "${ARVEX_RUN_SECONDS:-}" ]; then
  timeout --signal=TERM "$ARVEX_RUN_SECONDS" "${cmd[@]}" || [ $? -eq 124 ]
else
  "${cmd[@]}"
fi
