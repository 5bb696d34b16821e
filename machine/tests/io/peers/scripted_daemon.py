#!/usr/bin/python3
"""A stand-in for one logic object of the I/O daemon, driven by the test.

  scripted_daemon.py PORT GROUP STATE

Publishes kv4/logic/GROUP/_currentState = STATE and kv4/runners/kv4/currentState
= RUNNING (retained, QoS 1), prints READY, then reads commands on stdin:

  state TEXT            publish the current state
  pub NAME TEXT         publish kv4/logic/GROUP/NAME
  runner TEXT           publish the runner's state
  answer REQUEST STATE  from now on, answer the request REQUEST with STATE
  burst NAME COUNT MS A B
                        publish kv4/logic/GROUP/NAME COUNT times, A and B in
                        turn (A first), MS milliseconds apart (0: at once)
  quit                  disconnect and end

Every message the edger publishes under kv4/logic/GROUP/ is printed as
"MSG NAME PAYLOAD" (topics this peer publishes itself are not printed).
"""
import sys
import threading
import time
import uuid

import paho.mqtt.client as mqtt
from paho.mqtt.subscribeoptions import SubscribeOptions


def main():
    port, group, state = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    base = "kv4/logic/" + group + "/"
    runner = "kv4/runners/kv4/currentState"
    answers = {}
    own = {"_currentState"}
    lock = threading.Lock()
    subscribed = threading.Event()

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
    with lock:
        print("READY", flush=True)

    for line in sys.stdin:
        parts = line.rstrip("\n").split(" ", 2)
        command = parts[0]
        if command == "state":
            publish(base + "_currentState", parts[1] if len(parts) > 1 else "")
        elif command == "pub":
            publish(base + parts[1], parts[2] if len(parts) > 2 else "")
        elif command == "runner":
            publish(runner, parts[1] if len(parts) > 1 else "")
        elif command == "burst":
            name, count, pause, first, second = (line.rstrip("\n").split(" ") + [""] * 6)[1:6]
            last = None
            for i in range(int(count)):
                last = client.publish(base + name, (first if i % 2 == 0 else second).encode(), qos=1, retain=True)
                if int(pause) > 0:
                    time.sleep(int(pause) / 1000.0)
            if last is not None:
                last.wait_for_publish(30)
        elif command == "answer":
            with lock:
                answers[parts[1]] = parts[2] if len(parts) > 2 else ""
        elif command == "quit":
            break
        with lock:
            print("DONE", flush=True)
    client.loop_stop()
    client.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
