#!/usr/bin/env bash
# Builds and runs the whole edger in simulation: private MQTT and AMQP
# brokers, the I/O daemon on its simulated boards, the edger application on
# its simulated machine (working folder build/run/), and a stand-in for the
# operator and the HMI server that prints every page, value and heartbeat the
# application publishes. Everything runs until Ctrl-C, or until the
# application ends; then everything this script started is stopped.
#
# ARVEX_RUN_JOBS=N asks the operator stand-in to edge N jobs (from the local
# job file ARVEX_RUN_JOB_FILE, by default app/jobs/1001.job) and then stops
# everything; the last line is
# the result, or the error that stopped the run (with a non-zero status).
# ARVEX_RUN_SECONDS=N stops everything after N seconds (status 0 when nothing
# ended before). ARVEX_BUILD_JOBS sets the build's parallel jobs (default:
# all cores).
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 >/dev/null
cmake --build build -j "${ARVEX_BUILD_JOBS:-$(nproc)}" --target morvane-plc arvex-app hmi_idl_python

# The machine's working folder: kept between runs, as on a real machine.
RUN_DIR=$ROOT/build/run
mkdir -p "$RUN_DIR/logs" "$RUN_DIR/setup" "$RUN_DIR/jobs"
[ -e "$RUN_DIR/defaults" ] || ln -s "$ROOT/defaults" "$RUN_DIR/defaults"
# The pictures the dialogs and pages show are the program's own, drawn by the
# build: every run brings the working folder's copy up to date.
for pictures in "$ROOT"/build/pictures/*/; do cp -r "$pictures" "$RUN_DIR/"; done

# The machine's wheels: a machine leaves the factory with the catalogue's
# main wheel stack (roughing, finishing and bevel wheels) in its tool store,
# installed on the main spindle at the first start. A store that already
# holds assemblies is the technician's and stays as it is. The catalogue's
# checksum no longer fits once the assembly has its own UID: the copy goes
# without one (the machine writes it at its first save), as a damaged file
# would be set aside and the stack lost.
if ! ls "$RUN_DIR/setup/toolstore/"*.xml >/dev/null 2>&1; then
  mkdir -p "$RUN_DIR/setup/toolstore"
  sed -e '0,/<uid>07-316-852<\/uid>/s//<uid>SIM0001-1<\/uid>/' -e '/^<crc>/d' defaults/toolCatalog/07-316-852.xml \
    > "$RUN_DIR/setup/toolstore/07-316-852 SIM0001-1.xml"
fi

# The wheels' lifetimes (cycles per counter id of the catalogue's tools), set
# at the factory: a tool without one counts as worn after its first cycle and
# the machine would refuse the second job. Lifetimes the technician has set
# since stay as they are.
if ! grep -qs "<lifeTime>" "$RUN_DIR/setup/toolsLifeTime.xml"; then
  {
    echo '<?xml version="1.0"?>'
    echo '<root>'
    echo '	<toolsLifeTime>'
    for counter in Rougher Finisher Standard_Bevel Shallow_Bevel Hi-Wrap_Bevel Front_SB Back_SB Drill Groove_Wheel; do
      echo "		<counter><name>$counter</name><lifeTime>20000</lifeTime></counter>"
    done
    echo '	</toolsLifeTime>'
    echo '</root>'
  } > "$RUN_DIR/setup/toolsLifeTime.xml"
fi

# shellcheck source=scripts/brokers.sh
source scripts/brokers.sh
PIDS=()
stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  PIDS=()
  brokers_stop
}
trap 'stop_all || true' EXIT
trap 'echo "run.sh: stopped by the operator"; exit 130' INT TERM

brokers_start
[ -n "${ARVEX_TEST_MQTT_PORT:-}" ] && [ -n "${ARVEX_TEST_AMQP_PORT:-}" ] || { echo "run.sh: the brokers did not start"; exit 1; }

# Every part on its hardware variant over simulated hardware, or every part
# simulated with ARVEX_RUN_MACHINE=simulated (see scripts/machine-config.sh).
# shellcheck source=scripts/machine-config.sh
source scripts/machine-config.sh
machine_config_write "$RUN_DIR" "$ROOT" "tcp://127.0.0.1:$ARVEX_TEST_MQTT_PORT"

build/plc/morvane-plc --sim --stderr --broker "tcp://127.0.0.1:$ARVEX_TEST_MQTT_PORT" \
  > >(sed -u 's/^/plc      | /') 2>&1 &
PLC_PID=$!; PIDS+=("$PLC_PID")
echo "run.sh: I/O daemon (simulated boards) on mqtt://127.0.0.1:$ARVEX_TEST_MQTT_PORT, topics under kv4/"

operator_args=(--port "$ARVEX_TEST_AMQP_PORT" --gen-py "$ROOT/build/hmi/idl/gen-py")
if [ -n "${ARVEX_RUN_JOBS:-}" ]; then
  # The job comes from a local job file in the machine's jobs/ folder, as a
  # lab's job would from its host.
  JOB_FILE=${ARVEX_RUN_JOB_FILE:-$ROOT/app/jobs/1001.job}
  [ -f "$JOB_FILE" ] || { echo "run.sh: no job file $JOB_FILE"; exit 1; }
  cp "$JOB_FILE" "$RUN_DIR/jobs/"
  # A run that never comes back to READY still ends (ARVEX_RUN_TIMEOUT seconds).
  operator_args+=(--jobs "$ARVEX_RUN_JOBS" --job-file "$JOB_FILE" --timeout "${ARVEX_RUN_TIMEOUT:-900}")
fi
/usr/bin/python3 app/tools/hmi_operator.py "${operator_args[@]}" \
  > >(tee "$RUN_DIR/logs/operator.out" | sed -u 's/^/operator | /') 2>&1 &
OPERATOR_PID=$!; PIDS+=("$OPERATOR_PID")

APP_OUT=$RUN_DIR/logs/arvex-app.out
(cd "$RUN_DIR" && exec env ARVEX_HMI_AMQP_URL="amqp://guest:guest@127.0.0.1:$ARVEX_TEST_AMQP_PORT/" \
  "$ROOT/build/app/arvex-app") > >(tee "$APP_OUT" | sed -u 's/^/app      | /') 2>&1 &
APP_PID=$!; PIDS+=("$APP_PID")
echo "run.sh: arvex-app (simulated machine) in $RUN_DIR, HMI on amqp://127.0.0.1:$ARVEX_TEST_AMQP_PORT"

# The first of the application, the operator (when it edges jobs) and the
# daemon to end decides how the run ends.
watched=("$APP_PID" "$PLC_PID")
[ -n "${ARVEX_RUN_JOBS:-}" ] && watched+=("$OPERATOR_PID")
TIMER_PID=""
if [ -n "${ARVEX_RUN_SECONDS:-}" ]; then
  sleep "$ARVEX_RUN_SECONDS" &
  TIMER_PID=$!; PIDS+=("$TIMER_PID"); watched+=("$TIMER_PID")
fi
set +e
wait -n -p ended "${watched[@]}"
status=$?
set -e
case "$ended" in
  "$APP_PID")
    why=$(grep -E "construction (not working|caught)" "$APP_OUT" | head -1 || true)
    result="run.sh: arvex-app ended with status $status${why:+: $why}"
    [ "$status" -ne 0 ] || status=1 ;;
  "$PLC_PID")
    result="run.sh: the I/O daemon ended with status $status"
    [ "$status" -ne 0 ] || status=1 ;;
  "$TIMER_PID")
    result="run.sh: stopped after $ARVEX_RUN_SECONDS s"
    status=0 ;;
  *)
    if [ "$status" -eq 0 ]; then
      result=$(tail -1 "$RUN_DIR/logs/operator.out")
    else
      result="run.sh: the operator stand-in stopped with status $status: $(tail -1 "$RUN_DIR/logs/operator.out")"
    fi ;;
esac
# Everything stops first, so that the result is the last line.
stop_all >/dev/null 2>&1 || true
sleep 0.5 # the last lines through the prefixing pipes
echo "$result"
exit "$status"
