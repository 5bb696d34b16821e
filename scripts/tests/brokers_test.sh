#!/usr/bin/env bash
# The test brokers cannot fail silently:
#  - a test that needs a broker fails, rather than skips, when the test script
#    promised the brokers (ARVEX_TEST_BROKERS=required) but the port is missing;
#    run by hand without the flag, it skips;
#  - brokers_start returns non-zero when mosquitto or RabbitMQ does not start
#    (servers that exit at once stand in for them), exports no port for it,
#    and gives up as soon as the server has ended; a port another program
#    listens on is not taken for the node's;
#  - a RabbitMQ node that stands still is stopped and started again;
#  - all of this holds with job control on (set -m) too;
#  - every port of the real brokers listens on loopback only.
# Only servers this script starts are stopped, by their own ids.
#
# Usage: brokers_test.sh <test binary> <gtest filter of a test that needs a broker>
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
binary=$1
filter=$2
failures=0
work=$(mktemp -d /tmp/arvex-brokers-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Mosquitto is given up when it ends, not by a clock that a loaded host
# can outlast: the checks below that need it start the real one.
export ARVEX_MOSQUITTO_START_SECONDS=3600

# Whether process pid has ended: it is gone, a zombie not yet reaped, or its
# id now runs another command than one with the text given (an id is soon
# used again on a busy host). A stopped process ends within moments, but a
# loaded host may hold up its end, or its parent's reaping, for a minute or
# more: the check gives it three minutes, a guard against one left running.
ended() { # pid text of its command line
  local _ stat args
  for _ in $(seq 1800); do
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ] && return 0
    { mapfile -d '' args <"/proc/$1/cmdline"; } 2>/dev/null || return 0
    [[ "${args[*]}" == *"$2"* ]] || return 0
    sleep 0.1
  done
  return 1
}

# After brokers.sh is sourced: the first node has a few seconds to open its
# port, the nodes started after it an hour. The first stands still in these
# checks and is given up all the same; the later ones then listen whenever a
# loaded host lets them start (it has been seen to hold up a new process for
# two minutes).
first_node_briefly() {
  eval "original_$(declare -f rabbit_start_once)"
  rabbit_start_once() {
    if [ "$1" -eq 1 ]; then ARVEX_RABBITMQ_START_SECONDS=5; else ARVEX_RABBITMQ_START_SECONDS=3600; fi
    original_rabbit_start_once "$@"
  }
}

# --- a broker test with the flag and without its port fails ---------------
out=$(env -u ARVEX_TEST_MQTT_PORT -u ARVEX_TEST_AMQP_PORT ARVEX_TEST_BROKERS=required \
  "$binary" --gtest_filter="$filter" 2>&1)
rc=$?
grep -q '^\[ RUN      \]' <<<"$out" || fail "no test matched '$filter' in $binary"
[ "$rc" -ne 0 ] || fail "with ARVEX_TEST_BROKERS=required and no broker port the test passed (exit 0)"
grep -q '^\[  FAILED  \]' <<<"$out" || fail "with ARVEX_TEST_BROKERS=required the test did not report a failure"
grep -q 'should have started that broker' <<<"$out" || fail "the failure does not say which broker is missing"
grep -q '^\[  SKIPPED \]' <<<"$out" && fail "with ARVEX_TEST_BROKERS=required the test was skipped"
[ "$failures" -eq 0 ] || tail -20 <<<"$out"

# --- by hand, without the flag, it skips ----------------------------------
before=$failures
out=$(env -u ARVEX_TEST_MQTT_PORT -u ARVEX_TEST_AMQP_PORT -u ARVEX_TEST_BROKERS \
  "$binary" --gtest_filter="$filter" 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "without the flag and the port the test did not pass as skipped (exit $rc)"
grep -q '^\[  SKIPPED \]' <<<"$out" || fail "without the flag and the port the test was not skipped"
[ "$failures" -eq "$before" ] || tail -20 <<<"$out"

# --- stand-in servers that cannot start ------------------------------------
mkdir -p "$work/bin"
for server in mosquitto rabbitmq-server; do
  printf '#!/bin/sh\necho "%s: cannot start (stand-in)" >&2\nexit 1\n' "$server" >"$work/bin/$server"
done
chmod 755 "$work/bin" "$work/bin/"*

# mosquitto does not start: brokers_start fails at once, without a port.
# "At once" is judged without a clock, which a busy host can hold up: each
# server is given an hour, so a script that waited for its limit, not for
# the server's end, hangs this test until its CTest time-out.
before=$failures
out=$(
  unset ARVEX_TEST_MQTT_PORT ARVEX_TEST_AMQP_PORT
  PATH="$work/bin:$PATH"
  # shellcheck source=scripts/brokers.sh
  source "$root/scripts/brokers.sh"
  brokers_start mqtt
  echo "rc=$? port=${ARVEX_TEST_MQTT_PORT:-none}"
  brokers_stop
)
grep -q '^rc=0 ' <<<"$out" && fail "brokers_start succeeded although mosquitto did not start"
grep -q 'port=none$' <<<"$out" || fail "brokers_start exported an MQTT port for a mosquitto that did not start"
grep -q 'mosquitto did not start' <<<"$out" || fail "brokers_start did not say that mosquitto did not start"
[ "$failures" -eq "$before" ] || echo "$out"

# mosquitto starts but RabbitMQ does not: brokers_start fails, and
# brokers_stop stops the private mosquitto it started
if command -v mosquitto >/dev/null; then
  before=$failures
  out=$(
    unset ARVEX_TEST_MQTT_PORT ARVEX_TEST_AMQP_PORT
    # An hour for each of the three starts, as for mosquitto above.
    export ARVEX_RABBITMQ_SERVER="$work/bin/rabbitmq-server" ARVEX_RABBITMQ_START_SECONDS=3600
    # shellcheck source=scripts/brokers.sh
    source "$root/scripts/brokers.sh"
    brokers_start
    echo "rc=$? amqp=${ARVEX_TEST_AMQP_PORT:-none} mqtt=${ARVEX_TEST_MQTT_PORT:-none}"
    mosquitto_pid=$MOSQ_PID
    brokers_stop
    ended "$mosquitto_pid" mosquitto || echo "mosquitto still running"
  )
  grep -q '^rc=0 ' <<<"$out" && fail "brokers_start succeeded although RabbitMQ did not start"
  grep -q 'amqp=none ' <<<"$out" || fail "brokers_start exported an AMQP port for a RabbitMQ that did not start"
  grep -q 'mqtt=none$' <<<"$out" && fail "the private mosquitto did not start (the check needs it)"
  grep -q 'rabbitmq did not start' <<<"$out" || fail "brokers_start did not say that RabbitMQ did not start"
  grep -q 'mosquitto still running' <<<"$out" && fail "brokers_stop left the private mosquitto running"
  [ "$failures" -eq "$before" ] || echo "$out"
else
  fail "mosquitto is not installed (scripts/deps.sh installs it)"
fi

# Another program takes the node's port before the node can bind it, and
# the node ends: brokers_start fails rather than export that program's port.
# The stand-in ends only once the other program has answered a connection, so
# a script that took any answer on the port for the node's sees that answer
# while the node still runs.
if command -v mosquitto >/dev/null; then
  before=$failures
  cat >"$work/bin/rabbitmq-port-taken" <<STANDIN
#!/bin/sh
dir="\$RABBITMQ_MNESIA_BASE/.."
# (a port yet another program took is as good; the stand-in ends then too)
setsid -f python3 -c 'import os, socket, sys, time
try:
    s = socket.socket(); s.bind(("127.0.0.1", int(os.environ["RABBITMQ_NODE_PORT"]))); s.listen()
    open(sys.argv[1] + "/other.pid", "w").write(str(os.getpid()))
    s.accept()
finally:
    open(sys.argv[1] + "/answered", "w").close()
time.sleep(600)' "\$dir" >/dev/null 2>&1
# (or once the brokers' folder is gone: a script that took the answer for
# the node's has stopped the brokers meanwhile)
until [ -e "\$dir/answered" ] || [ ! -d "\$dir" ]; do sleep 0.1; done
echo "rabbitmq-server: port \$RABBITMQ_NODE_PORT in use (stand-in)" >&2
exit 1
STANDIN
  chmod 755 "$work/bin/rabbitmq-port-taken"
  out=$(
    unset ARVEX_TEST_MQTT_PORT ARVEX_TEST_AMQP_PORT
    # An hour for each start: the node is given up when it ends.
    export ARVEX_RABBITMQ_SERVER="$work/bin/rabbitmq-port-taken" ARVEX_RABBITMQ_START_SECONDS=3600
    # shellcheck source=scripts/brokers.sh
    source "$root/scripts/brokers.sh"
    brokers_start
    echo "rc=$? amqp=${ARVEX_TEST_AMQP_PORT:-none}"
    for other in "$BROKER_DIR"/rabbit*/other.pid; do
      [ -s "$other" ] && kill "$(cat "$other")" 2>/dev/null
    done
    brokers_stop
  )
  grep -q '^rc=0 ' <<<"$out" && fail "brokers_start took another program's listener on the node's port for the node"
  grep -q 'amqp=none$' <<<"$out" || fail "brokers_start exported the port another program listens on"
  grep -q 'rabbitmq did not start on 127.0.0.1:[0-9]* (attempt 1): the server ended.*answered by another program' <<<"$out" ||
    fail "brokers_start did not say that another program answered on the node's port"
  [ "$failures" -eq "$before" ] || echo "$out"
fi

# A RabbitMQ node that stands still without opening its port is stopped
# and started again on fresh ports: the stand-in hangs at its first start
# and listens at its second.
if command -v mosquitto >/dev/null; then
  before=$failures
  # The stalled node sleeps for a time of its own, by which it is found
  # also when a busy host ended its start before it wrote its pid.
  stall="600.$$$RANDOM"
  cat >"$work/bin/rabbitmq-stalls-once" <<STANDIN
#!/bin/sh
case "\$RABBITMQ_MNESIA_BASE" in
*/rabbit1/*)
  echo \$\$ >"\$RABBITMQ_MNESIA_BASE/../stalled.pid"
  exec sleep $stall ;;
esac
echo \$\$ >"\$RABBITMQ_PID_FILE"
exec python3 -c 'import os, socket, time
s = socket.socket(); s.bind(("127.0.0.1", int(os.environ["RABBITMQ_NODE_PORT"]))); s.listen(); time.sleep(600)'
STANDIN
  chmod 755 "$work/bin/rabbitmq-stalls-once"
  out=$(
    unset ARVEX_TEST_MQTT_PORT ARVEX_TEST_AMQP_PORT
    export ARVEX_RABBITMQ_SERVER="$work/bin/rabbitmq-stalls-once"
    # shellcheck source=scripts/brokers.sh
    source "$root/scripts/brokers.sh"
    first_node_briefly
    brokers_start
    echo "rc=$? amqp=${ARVEX_TEST_AMQP_PORT:-none}"
    for _ in $(seq 1800); do pgrep -f "sleep $stall" >/dev/null || break; sleep 0.1; done
    pgrep -f "sleep $stall" >/dev/null && echo "the stalled node still runs"
    listener=$(cat "$RABBIT_PIDFILE" 2>/dev/null)
    brokers_stop
    [ -n "$listener" ] && ! ended "$listener" "sleep(600)" && echo "the second node still runs after brokers_stop"
  )
  grep -q '^rc=0 amqp=[0-9]' <<<"$out" || fail "brokers_start did not start a node again after one stood still"
  grep -q 'rabbitmq did not start on 127.0.0.1:[0-9]* (attempt 1)' <<<"$out" ||
    fail "brokers_start did not say that the first node did not start"
  grep -q 'still runs' <<<"$out" && fail "a node brokers_start gave up on, or brokers_stop stopped, still runs"
  [ "$failures" -eq "$before" ] || echo "$out"
fi

# Sourced in a shell with job control on (set -m: an interactive shell, or
# the ThreadSanitizer recipe typed into one), where each background job leads
# a process group of its own: a node that takes a moment to open its port is
# started at the first attempt, a node that stands still is stopped whole,
# and no start counted as failed leaves its node running. Each stand-in node
# notes its pid in its attempt's folder; the check stops, by those ids, any
# node a faulty script left behind.
if command -v mosquitto >/dev/null; then
  for stalls in no yes; do
    before=$failures
    # The stand-in's first start stands still when it stalls (written into
    # the stand-in: the node's user may not get the caller's environment).
    cat >"$work/bin/rabbitmq-slow-$stalls" <<STANDIN
#!/bin/sh
echo \$\$ >"\$RABBITMQ_MNESIA_BASE/../node.pid"
case "$stalls:\$RABBITMQ_MNESIA_BASE" in
yes:*/rabbit1/*) exec sleep 600 ;;
esac
sleep 1
echo \$\$ >"\$RABBITMQ_PID_FILE"
exec python3 -c 'import os, socket, time
s = socket.socket(); s.bind(("127.0.0.1", int(os.environ["RABBITMQ_NODE_PORT"]))); s.listen(); time.sleep(600)'
STANDIN
    chmod 755 "$work/bin/rabbitmq-slow-$stalls"
    out=$(
      set -m
      unset ARVEX_TEST_MQTT_PORT ARVEX_TEST_AMQP_PORT
      export ARVEX_RABBITMQ_SERVER="$work/bin/rabbitmq-slow-$stalls"
      # The node opens its port after a second: when nothing stands still,
      # an hour, in which the node is taken once it listens.
      export ARVEX_RABBITMQ_START_SECONDS=3600
      # shellcheck source=scripts/brokers.sh
      source "$root/scripts/brokers.sh"
      [ "$stalls" = yes ] && first_node_briefly
      brokers_start
      rc=$?
      echo "rc=$rc amqp=${ARVEX_TEST_AMQP_PORT:-none}"
      started=""
      [ "$rc" -eq 0 ] && started=$(dirname "$RABBIT_PIDFILE")
      nodes=""
      for dir in "$BROKER_DIR"/rabbit*; do
        node=$(cat "$dir/node.pid" 2>/dev/null)
        [ -n "$node" ] || continue
        nodes="$nodes $node"
        [ "$dir" = "$started" ] && continue
        ended "$node" 600 || echo "the node of ${dir##*/}, a start counted as failed, still runs"
      done
      brokers_stop
      for node in $nodes; do
        if ! ended "$node" 600; then
          echo "node $node still runs after brokers_stop"
          kill -KILL "$node" 2>/dev/null
        fi
      done
    ) 2>&1
    grep -q '^rc=0 amqp=[0-9]' <<<"$out" || fail "with job control on (stalls=$stalls) brokers_start did not start a node"
    if [ "$stalls" = no ]; then
      grep -q 'rabbitmq did not start' <<<"$out" &&
        fail "with job control on brokers_start took a node that was starting for a failure"
    else
      grep -q 'rabbitmq did not start on 127.0.0.1:[0-9]* (attempt 1)' <<<"$out" ||
        fail "with job control on brokers_start did not say that the first node did not start"
    fi
    grep -q 'still runs' <<<"$out" &&
      fail "with job control on (stalls=$stalls) a node brokers_start gave up on, or brokers_stop stopped, still runs"
    [ "$failures" -eq "$before" ] || echo "$out"
  done
fi

# The real brokers listen on loopback only, every port they open: mosquitto's,
# the node's AMQP port, its port mapper and its distribution port. Each of
# those ports is listened on, on no other address; as root, whoever's
# processes ss shows, the brokers' processes listen on nothing else either.
if command -v mosquitto >/dev/null; then
  before=$failures
  out=$(
    unset ARVEX_TEST_MQTT_PORT ARVEX_TEST_AMQP_PORT ARVEX_RABBITMQ_SERVER
    export ARVEX_RABBITMQ_START_SECONDS=3600
    # shellcheck source=scripts/brokers.sh
    source "$root/scripts/brokers.sh"
    trap brokers_stop EXIT # whatever ends the check
    if brokers_start; then
      node=$(cat "$RABBIT_PIDFILE" 2>/dev/null)
      epmd=$(ss -ltnpH "sport = :$RABBIT_EPMD_PORT" | grep -o 'pid=[0-9]*' | head -1)
      listeners=$(ss -ltnpH; ss -lunpH)
      for port in "$ARVEX_TEST_MQTT_PORT" "$ARVEX_TEST_AMQP_PORT" "${RABBIT_EPMD_PORT:-}" "${RABBIT_DIST_PORT:-}"; do
        [ -n "$port" ] || { echo "nothing listens on a port the script does not name"; continue; }
        on=$(awk -v port="$port" '{ n = split($4, a, ":"); if (a[n] == port) print $4 }' <<<"$listeners")
        [ -n "$on" ] || echo "nothing listens on port $port"
        grep -v -E '^(127\.0\.0\.1|\[::1\]):' <<<"$on" | sed "s/^/not on loopback: /"
      done
      if [ "$(id -u)" -eq 0 ]; then
        for pid in "pid=$MOSQ_PID" "pid=$node" $epmd; do
          [ "$pid" != "pid=" ] || { echo "a broker process without its id"; continue; }
          grep -F "$pid," <<<"$listeners" | awk '{ print $4 }' | grep -v -E '^(127\.0\.0\.1|\[::1\]):' |
            sed "s/^/not on loopback ($pid): /"
        done
      fi
      echo "started"
    else
      echo "the brokers did not start"
    fi
  ) 2>&1
  grep -q '^started$' <<<"$out" || fail "the real brokers did not start (the check needs them)"
  grep -q -E '^(nothing listens|not on loopback|a broker process)' <<<"$out" &&
    fail "a broker port does not listen on loopback only"
  [ "$failures" -eq "$before" ] || echo "$out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all broker script checks passed"
