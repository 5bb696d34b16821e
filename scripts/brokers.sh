#!/usr/bin/env bash
# Private MQTT and AMQP brokers on free loopback ports for the tests; every
# port they open (RabbitMQ's port mapper and distribution port too) listens
# on loopback only. Source this file, then call brokers_start (both brokers)
# or brokers_start mqtt (only mosquitto); call brokers_stop on exit.
# brokers_start always takes free ports of its own and exports them as
# ARVEX_TEST_MQTT_PORT and ARVEX_TEST_AMQP_PORT (a value set before is
# replaced; the tests read them, so set by hand without brokers_start they
# point the tests at brokers of one's own), and ERL_EPMD_PORT, the private
# port mapper of the RabbitMQ node; brokers_start fails when a broker does
# not start. ARVEX_RABBITMQ_SERVER names another RabbitMQ server program
# (the node's own by default); ARVEX_RABBITMQ_START_SECONDS how long a node
# may take to open its port (120 s) before it is started again;
# ARVEX_MOSQUITTO_START_SECONDS how long mosquitto may take (10 s). A server
# that has ended is given up at once, whatever the limit.

BROKER_DIR=""
MOSQ_PID=""
RABBIT_PIDFILE=""
RABBIT_EPMD_PORT=""
RABBIT_DIST_PORT=""
BROKER_NICE=0
[ "$(id -u)" -eq 0 ] && BROKER_NICE=-10

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Exits 0 when the socket listening on 127.0.0.1:port belongs to the server:
# to process id, or with "session" to a process of the session id leads. It
# reads the open files of the server's processes, so it runs as the
# server's user or as root.
PORT_IS_SERVERS='
import os, sys
port, owner, session = int(sys.argv[1]), sys.argv[2], sys.argv[3] == "session"
listening = set()
for table in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        with open(table) as f:
            for row in list(f)[1:]:
                cols = row.split()
                if cols[3] == "0A" and int(cols[1].rsplit(":", 1)[1], 16) == port:
                    listening.add("socket:[%s]" % cols[9])
    except OSError:
        pass
for proc in filter(str.isdigit, os.listdir("/proc")):
    try:
        if session:
            with open("/proc/%s/stat" % proc) as f:
                if f.read().rsplit(")", 1)[1].split()[3] != owner:
                    continue
        elif proc != owner:
            continue
        for fd in os.listdir("/proc/%s/fd" % proc):
            if os.readlink("/proc/%s/fd/%s" % (proc, fd)) in listening:
                sys.exit(0)
    except OSError:
        pass
sys.exit(1)
'

# Waits until the server listens on its port; WAIT_PORT_WHY says why it gave
# up. A port that answers counts only once its listener is the server's:
# another program may have taken the port since free_port found it free (the
# server then ends, unable to bind it), and a connection to a port nobody
# listens on answers too when the kernel gives it that port as its own end.
WAIT_PORT_WHY=""
wait_port() { # port seconds id pid|session [command prefix that runs as the server's user]
  local port=$1 limit=$2 id=$3 how=$4 i=0 started=$SECONDS taken=""
  shift 4
  while [ "$i" -lt $((limit * 10)) ]; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      "$@" /usr/bin/python3 -c "$PORT_IS_SERVERS" "$port" "$id" "$how" && return 0
      taken=", its port answered by another program"
    fi
    if ! kill -0 "$id" 2>/dev/null; then
      WAIT_PORT_WHY="the server ended after $((SECONDS - started)) s$taken"
      return 1
    fi
    sleep 0.1; i=$((i + 1))
  done
  WAIT_PORT_WHY="it did not listen within $limit s ($((SECONDS - started)) s passed$taken)"
  return 1
}

brokers_start() {
  local which=${1:-all}
  BROKER_DIR=$(mktemp -d /tmp/arvex-brokers.XXXXXX)
  chmod 755 "$BROKER_DIR"

  local mport; mport=$(free_port)
  cat > "$BROKER_DIR/mosquitto.conf" <<CONF
listener $mport 127.0.0.1
allow_anonymous true
persistence false
set_tcp_nodelay true
CONF
  # The brokers carry every exchange the tests time (logins, requests,
  # heartbeats, the daemon's readings): they get the CPU before the suites
  # and builds beside them where the caller may raise a priority (as root),
  # and run at the caller's own elsewhere.
  nice -n "$BROKER_NICE" mosquitto -c "$BROKER_DIR/mosquitto.conf" > "$BROKER_DIR/mosquitto.log" 2>&1 &
  MOSQ_PID=$!
  if wait_port "$mport" "${ARVEX_MOSQUITTO_START_SECONDS:-10}" "$MOSQ_PID" pid; then
    export ARVEX_TEST_MQTT_PORT=$mport
    echo "mosquitto on 127.0.0.1:$mport"
  else
    echo "mosquitto did not start: $WAIT_PORT_WHY"; cat "$BROKER_DIR/mosquitto.log"
    return 1
  fi

  [ "$which" = "mqtt" ] && return 0

  # A node that has not opened its port within two minutes (seen once with
  # three CI runs and a job starting side by side on a busy host: it stood
  # still after reading its feature flags; and a node whose two cores ran
  # busy loops and eight suites beside it took more than a minute three
  # times) is stopped and started again on fresh ports; the failures say
  # what each node logged.
  local attempt
  for attempt in 1 2 3; do
    rabbit_start_once "$attempt" && return 0
  done
  return 1
}

rabbit_start_once() { # attempt
  local aport dport eport; aport=$(free_port); dport=$(free_port); eport=$(free_port)
  local rd="$BROKER_DIR/rabbit$1"
  mkdir -p "$rd/mnesia" "$rd/log"
  # The node runs as the rabbitmq user whoever calls the script (Debian's
  # wrapper refuses any other user), with a port mapper of its own on a
  # private port, so stopping it never touches the machine's mapper or the
  # nodes of another clone running its tests.
  local -a as_rabbit
  if [ "$(id -un)" = "rabbitmq" ]; then
    as_rabbit=()
  elif [ "$(id -u)" -eq 0 ]; then
    chown -R rabbitmq:rabbitmq "$rd"
    as_rabbit=(runuser -u rabbitmq --)
  else
    sudo -n chown -R rabbitmq:rabbitmq "$rd" 2>/dev/null
    as_rabbit=(sudo -n -u rabbitmq)
  fi
  RABBIT_PIDFILE="$rd/pid"
  RABBIT_EPMD_PORT=$eport
  RABBIT_DIST_PORT=$dport
  # Every port of the node on loopback only: the AMQP listener, the port
  # mapper and the node's distribution port (which the node's own
  # RABBITMQ_DIST_PORT does not bind to an address, nor always set).
  local dist_port="-kernel inet_dist_listen_min $dport -kernel inet_dist_listen_max $dport"
  export ERL_EPMD_PORT=$eport
  # In a session of its own, led by the process started here: a node that
  # does not start is stopped whole. With job control on (set -m: an
  # interactive shell) that process would lead a process group of its own,
  # and setsid would then fork, leave the node to its child and end at once:
  # the node is started with job control off, as a member of this shell's
  # group, so that setsid makes the session without forking.
  local monitor=0
  case $- in *m*) monitor=1; set +m ;; esac
  nice -n "$BROKER_NICE" setsid "${as_rabbit[@]}" env HOME=/var/lib/rabbitmq ERL_EPMD_PORT="$eport" \
    RABBITMQ_MNESIA_BASE="$rd/mnesia" RABBITMQ_LOG_BASE="$rd/log" \
    RABBITMQ_NODE_PORT="$aport" RABBITMQ_DIST_PORT="$dport" \
    RABBITMQ_NODENAME="arvex$aport@localhost" RABBITMQ_PID_FILE="$RABBIT_PIDFILE" \
    RABBITMQ_NODE_IP_ADDRESS=127.0.0.1 ERL_EPMD_ADDRESS=127.0.0.1 \
    RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS="-kernel inet_dist_use_interface {127,0,0,1} $dist_port" \
    "${ARVEX_RABBITMQ_SERVER:-/usr/lib/rabbitmq/bin/rabbitmq-server}" > "$rd/out" 2>&1 &
  local leader=$!
  [ "$monitor" -eq 1 ] && set -m
  # Whose listener answers is read as root, or else as the node's user.
  local -a reader=()
  [ "$(id -u)" -eq 0 ] || reader=("${as_rabbit[@]}")
  if wait_port "$aport" "${ARVEX_RABBITMQ_START_SECONDS:-120}" "$leader" session "${reader[@]}"; then
    export ARVEX_TEST_AMQP_PORT=$aport
    echo "rabbitmq on 127.0.0.1:$aport (port mapper on $eport, distribution on $dport)"
    return 0
  fi
  echo "rabbitmq did not start on 127.0.0.1:$aport (attempt $1): $WAIT_PORT_WHY"
  grep -v 'Feature flags:  ' "$rd/out" | tail -20
  tail -20 "$rd/log/"*.log 2>/dev/null
  rabbit_stop
  rabbit_end_session "$leader" "${as_rabbit[@]}"
  return 1
}

# Ends every process of a node's session (its id is its leader's pid, and
# stays while any of them runs, the leader ended or not), as the caller or
# else as the node's user, and waits until none is left (an ended one not yet
# reaped counts as gone): a start counted as failed leaves nothing running.
rabbit_end_session() { # session id, command prefix that runs as the node's user
  local sid=$1 pids _
  shift
  for _ in $(seq 50); do
    pids=$(ps -o pid=,stat= -s "$sid" 2>/dev/null | awk '$2 !~ /^Z/ { print $1 }')
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086 # one pid a word
    kill -KILL $pids 2>/dev/null || "$@" kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  echo "rabbitmq: processes of the node's session $sid still run:"
  ps -o pid=,user=,args= -s "$sid" 2>/dev/null
  return 1
}

rabbit_stop() {
  if [ -n "$RABBIT_PIDFILE" ] && [ -s "$RABBIT_PIDFILE" ]; then
    local rp; rp=$(cat "$RABBIT_PIDFILE")
    kill "$rp" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$rp" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$rp" 2>/dev/null
  fi
  # the rabbit node started a port mapper on our private port: stop only that one
  if [ -n "$RABBIT_EPMD_PORT" ]; then
    epmd -port "$RABBIT_EPMD_PORT" -kill >/dev/null 2>&1 || true
  fi
}

brokers_stop() {
  [ -n "$MOSQ_PID" ] && kill "$MOSQ_PID" 2>/dev/null
  rabbit_stop
  [ -n "$BROKER_DIR" ] && rm -rf "$BROKER_DIR"
  MOSQ_PID=""; RABBIT_PIDFILE=""; BROKER_DIR=""; RABBIT_EPMD_PORT=""; RABBIT_DIST_PORT=""
}
