#!/usr/bin/env bash
# Builds and runs the whole edger in simulation: private MQTT and AMQP
# brokers, the I/O daemon on its simulated boards, the edger application on
# its simulated machine (working folder build/run/), and a stand-in for the
# operator and the HMI server that prints every page, value and heartbeat the
# application publishes. The stand-in edges the main job (the first job of
# the scripted lab host's lab-job corpus app/jobs/lab/) and then everything
# this script started is stopped. At its end it shows the lenses of the run
# (the job log's lines under their column names, each with its eye) and the
# folders of the results and logs; the last line is the result, or the error
# that stopped the run (with a non-zero status).
#
# ARVEX_RUN_JOBS=N edges N jobs (the corpus's in turn, or the local job file
# ARVEX_RUN_JOB_FILE N times); ARVEX_RUN_JOBS=0 edges none: the machine waits
# ready until Ctrl-C or until the application ends.
# ARVEX_RUN_SECONDS=N stops everything after N seconds (status 0 when nothing
# ended before). ARVEX_BUILD_JOBS sets the build's parallel jobs (default:
# all cores).
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
RUN_JOBS=${ARVEX_RUN_JOBS:-1}
[[ "$RUN_JOBS" =~ ^[0-9]{1,4}$ ]] || { echo "run.sh: ARVEX_RUN_JOBS must be a number of jobs (0: none), not '$RUN_JOBS'"; exit 1; }
RUN_JOBS=$((10#$RUN_JOBS))
# A run that never comes back to READY still ends: 900 s a job (a job of two
# lenses takes 5 to 15 minutes on a busy host), unless ARVEX_RUN_TIMEOUT says.
RUN_TIMEOUT=$((RUN_JOBS > 1 ? 900 * RUN_JOBS : 900))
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
# the machine would refuse the second job. Every counter of the catalogue gets
# one, also a counter a newer catalogue brings to an existing working folder;
# lifetimes the technician has set since stay as they are.
counters=$(sed -n 's:.*<counterID>\([^<]*\)</counterID>.*:\1:p' defaults/toolCatalog/*.xml | sort -u)
if ! grep -qs "</toolsLifeTime>" "$RUN_DIR/setup/toolsLifeTime.xml"; then
  printf '<?xml version="1.0"?>\n<root>\n\t<toolsLifeTime>\n\t</toolsLifeTime>\n</root>\n' \
    > "$RUN_DIR/setup/toolsLifeTime.xml"
fi
# A file changed here goes without its checksum, which the machine writes
# again at its next save.
for counter in $counters; do
  grep -qs "<name>$counter</name>" "$RUN_DIR/setup/toolsLifeTime.xml" ||
    sed -i -e '/^<crc>/d' \
      -e "s:</toolsLifeTime>:\t<counter><name>$counter</name><lifeTime>20000</lifeTime></counter>\n\t</toolsLifeTime>:" \
      "$RUN_DIR/setup/toolsLifeTime.xml"
done

# shellcheck source=scripts/brokers.sh
source scripts/brokers.sh
# shellcheck source=scripts/account.sh
source scripts/account.sh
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

# ---- edge-profile picture stream (begin)
# The stream's port is a machine setting (machine.xml PictureStreamPort,
# 8080 by default): each run takes a free one, so that several machines on
# one host do not meet on a taken port.
PICTURE_PORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if grep -q "<PictureStreamPort" "$RUN_DIR/setup/machine.xml"; then
  sed -i "s|<PictureStreamPort[^>]*>[^<]*</PictureStreamPort>|<PictureStreamPort valid=\"yes\" empty=\"no\">$PICTURE_PORT</PictureStreamPort>|" \
    "$RUN_DIR/setup/machine.xml"
else
  sed -i "s|</hardware>|<PictureStreamPort valid=\"yes\" empty=\"no\">$PICTURE_PORT</PictureStreamPort>\n</hardware>|" \
    "$RUN_DIR/setup/machine.xml"
fi
# ---- edge-profile picture stream (end)

# ---- short account (begin): the full outputs go to build/run/logs/
build/plc/morvane-plc --sim --stderr --broker "tcp://127.0.0.1:$ARVEX_TEST_MQTT_PORT" \
  > "$RUN_DIR/logs/plc.out" 2>&1 &
# ---- short account (end)
PLC_PID=$!; PIDS+=("$PLC_PID")
echo "run.sh: I/O daemon (simulated boards) on mqtt://127.0.0.1:$ARVEX_TEST_MQTT_PORT, topics under kv4/"

# The stand-in counts a lens as edged once the machine's job log has it.
operator_args=(--port "$ARVEX_TEST_AMQP_PORT" --gen-py "$ROOT/build/hmi/idl/gen-py" --job-log "$RUN_DIR/logs/job.csv")
# ---- lab host (begin)
# By default (ARVEX_RUN_JOB_FILE unset, ARVEX_RUN_SOURCE=host) the jobs come from the project's scripted lab host
# (DCS over TCP) serving the lab-job corpus app/jobs/lab/; the machine is
# configured for the host link (Ethernet, "Remote", the host's address,
# automatic initialisation) and the operator chooses Host as job source.
# The run edges the corpus's jobs in turn.
rm -f "$RUN_DIR/logs/labhost.out"
if [ "$RUN_JOBS" -gt 0 ] && [ "${ARVEX_RUN_SOURCE:-host}" = host ] && [ -z "${ARVEX_RUN_JOB_FILE:-}" ]; then
  LAB_PORT_FILE=$RUN_DIR/logs/labhost.port
  rm -f "$LAB_PORT_FILE"
  /usr/bin/python3 app/tools/dcs_labhost.py --port-file "$LAB_PORT_FILE" "$ROOT/app/jobs/lab" \
    > "$RUN_DIR/logs/labhost.out" 2>&1 &
  LAB_PID=$!; PIDS+=("$LAB_PID")
  for _ in $(seq 100); do [ -s "$LAB_PORT_FILE" ] && break; sleep 0.1; done
  [ -s "$LAB_PORT_FILE" ] || { echo "run.sh: the lab host did not start"; exit 1; }
  LAB_PORT=$(cat "$LAB_PORT_FILE")
  cat > "$RUN_DIR/setup/commPreferences.xml" <<XML
<?xml version="1.0"?>
<root>
<comm>
<ConnectionPortType valid="yes" empty="no">8</ConnectionPortType>
<Connection valid="yes" empty="no">5</Connection>
<IpAddress valid="yes" empty="no">127.0.0.1</IpAddress>
<Port valid="yes" empty="no">$LAB_PORT</Port>
<Initialization valid="yes" empty="no">0</Initialization>
</comm>
</root>
XML
  echo "run.sh: lab host (DCS over TCP) on 127.0.0.1:$LAB_PORT serving app/jobs/lab/"
  operator_args+=(--jobs "$RUN_JOBS" --source host --timeout "${ARVEX_RUN_TIMEOUT:-$RUN_TIMEOUT}")
  for JOB_FILE in "$ROOT"/app/jobs/lab/*.dcs; do operator_args+=(--job-file "$JOB_FILE"); done
elif [ "$RUN_JOBS" -gt 0 ]; then
# ---- lab host (end)
  # The job comes from a local job file in the machine's jobs/ folder, as a
  # lab's job would from its host.
  JOB_FILE=${ARVEX_RUN_JOB_FILE:-$ROOT/app/jobs/1001.job}
  [ -f "$JOB_FILE" ] || { echo "run.sh: no job file $JOB_FILE"; exit 1; }
  cp "$JOB_FILE" "$RUN_DIR/jobs/"
  # A run that never comes back to READY still ends (ARVEX_RUN_TIMEOUT seconds).
  operator_args+=(--jobs "$RUN_JOBS" --job-file "$JOB_FILE" --timeout "${ARVEX_RUN_TIMEOUT:-$RUN_TIMEOUT}")
fi
# ---- short account (begin): of the stand-in, only the job's steps and the dialogs
/usr/bin/python3 app/tools/hmi_operator.py "${operator_args[@]}" \
  > >(tee "$RUN_DIR/logs/operator.out" | account_operator) 2>&1 &
# ---- short account (end)
OPERATOR_PID=$!; PIDS+=("$OPERATOR_PID")

APP_OUT=$RUN_DIR/logs/arvex-app.out
# Where the job log stands before the application starts: the lenses after
# this mark are this run's.
JOB_LOG_MARK=$(account_job_log_mark "$RUN_DIR/logs/job.csv")
# ---- short account (begin): the application's output to its file; the
# phases of each lens as the cycle starts them, from its cycle log.
touch "$RUN_DIR/logs/cycle.log"
(cd "$RUN_DIR" && exec env ARVEX_HMI_AMQP_URL="amqp://guest:guest@127.0.0.1:$ARVEX_TEST_AMQP_PORT/" \
  "$ROOT/build/app/arvex-app") > "$APP_OUT" 2>&1 &
APP_PID=$!; PIDS+=("$APP_PID")
# The follower ends with the application (a wait on it waits for the whole pipeline).
tail -n0 -F --pid="$APP_PID" "$RUN_DIR/logs/cycle.log" 2>/dev/null | account_cycle &
FOLLOW_PID=$!; PIDS+=("$FOLLOW_PID")
# ---- short account (end)
machine_kind="parts on their hardware variants over simulated hardware"
[ "${ARVEX_RUN_MACHINE:-hardware}" = simulated ] && machine_kind="every part simulated"
echo "run.sh: arvex-app ($machine_kind) in $RUN_DIR, HMI on amqp://127.0.0.1:$ARVEX_TEST_AMQP_PORT"
echo "run.sh: edge-profile pictures on http://127.0.0.1:$PICTURE_PORT/bgr"

# The first of the application, the operator (when it edges jobs) and the
# daemon to end decides how the run ends.
watched=("$APP_PID" "$PLC_PID")
[ "$RUN_JOBS" -gt 0 ] && watched+=("$OPERATOR_PID")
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
# ---- short account (begin)
lenses=$(account_lenses "$RUN_DIR/logs/job.csv" "$JOB_LOG_MARK" "$RUN_DIR/logs/operator.out")
if [ -n "$lenses" ]; then
  echo "run.sh: the lenses of this run, from the job log build/run/logs/job.csv:"
  sed 's/^/  /' <<<"$lenses"
else
  echo "run.sh: no lens edged in this run"
fi
echo "run.sh: each job's tray, and each lens's final shape and probe data, kept for a recut in build/run/previousjobs/"
echo "run.sh: full outputs in build/run/logs/: arvex-app.out plc.out operator.out$([ -s "$RUN_DIR/logs/labhost.out" ] && echo " labhost.out") (and the machine's own logs there: job.csv, cycle.log)"
# ---- short account (end)
echo "$result"
exit "$status"
