#!/usr/bin/python3
"""A stand-in for one logic object of the I/O daemon, driven by the test.

  scripted_daemon.py PORT GROUP STATE

Publishes kv4/logic/GROUP/_currentState = STATE and kv4/runners/kv4/currentState
= RUNNING (retained, QoS 1), prints READY, then reads commands on stdin:

  state TEXT            publish the current state
  pub NAME TEXT         publish kv4/logic/GROUP/NAME
  runner TEXT           publish the runner's state
  answer REQUEST STATE  from now on, answer the request REQUEST with STATE
  drop NAME TEXT        the reading NAME becomes TEXT, but the broker loses
                        this message: only the next period's carries it
  silence NAME          every message of the reading NAME is lost from now
                        on (until the next "pub NAME")
  quit                  disconnect and end

As the daemon does, the safety inputs' readings (SAFETY below) are published
again every 250 ms, changed or not, once published.

Every message the edger publishes under kv4/logic/GROUP/ is printed as
"MSG NAME PAYLOAD" (topics this peer publishes itself are not printed).
"""
import sys
import threading
import time
import uuid

import paho.mqtt.client as mqtt
from paho.mqtt.subscribeoptions import SubscribeOptions

SAFETY = {"eStopPressed", "operatorDoorOpen", "24vOk", "doorOpenSensor", "doorClosedSensor"}
PERIOD_S = 0.25


def main():
    port, group, state = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    base = "kv4/logic/" + group + "/"
    runner = "kv4/runners/kv4/currentState"
    answers = {}
    own = {"_currentState"}
    lock = threading.Lock()
    subscribed = threading.Event()
    stopping = threading.Event()
    readings = {}   # the safety readings published again, name -> text
    silenced = set()

    client = mqtt.Client(client_id="scripted-" + uuid.uuid4().hex[:12], protocol=mqtt.MQTTv5)

    def publish(topic, text):
        client.publish(topic, text.encode(), qos=1, retain=True).wait_for_publish(5)

    def on_connect(c, userdata, flags, rc, properties=None):
        c.subscribe(base + "#", options=SubscribeOptions(qos=1, noLocal=True))

    def on_subscribe(c, userdata, mid, reason_codes, properties=None):
        subscribed.set()

    def on_message(c, userdata, msg):
        name = msg.topic[len(base):]
        if name in own:
            return
        payload = msg.payload.decode("utf-8", "backslashreplace")
        with lock:
            print("MSG", name, payload, flush=True)
            answer = answers.get(payload) if name == "_requestedState" else None
        if answer is not None:
            c.publish(base + "_currentState", answer.encode(), qos=1, retain=True)

    client.on_connect = on_connect
    client.on_subscribe = on_subscribe
    client.on_message = on_message
    client.connect("127.0.0.1", port)
    client.loop_start()
    if not subscribed.wait(10):
        return 1
    publish(base + "_currentState", state)
    publish(runner, "RUNNING")

    def republish():
        while not stopping.wait(PERIOD_S):
            with lock:
                again = [(n, t) for n, t in readings.items() if n not in silenced]
            for name, text in again:
                client.publish(base + name, text.encode(), qos=1, retain=True)

    repeater = threading.Thread(target=republish, daemon=True)
    repeater.start()
    with lock:
        print("READY", flush=True)

    for line in sys.stdin:
        parts = line.rstrip("\n").split(" ", 2)
        command = parts[0]
        if command == "state":
            publish(base + "_currentState", parts[1] if len(parts) > 1 else "")
        elif command == "pub":
            text = parts[2] if len(parts) > 2 else ""
            with lock:
                if parts[1] in SAFETY:
                    readings[parts[1]] = text
                silenced.discard(parts[1])
            publish(base + parts[1], text)
        elif command == "drop":
            with lock:
                readings[parts[1]] = parts[2] if len(parts) > 2 else ""
        elif command == "silence":
            with lock:
                silenced.add(parts[1])
        elif command == "runner":
            publish(runner, parts[1] if len(parts) > 1 else "")
        elif command == "answer":
            with lock:
                answers[parts[1]] = parts[2] if len(parts) > 2 else ""
        elif command == "quit":
            break
        with lock:
            print("DONE", flush=True)
    stopping.set()
    repeater.join()
    client.loop_stop()
    client.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
