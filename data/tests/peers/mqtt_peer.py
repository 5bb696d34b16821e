#!/usr/bin/python3
"""Independent MQTT peer for the data-tree tests (paho-mqtt, MQTT v5).

  mqtt_peer.py watch PORT FILTER     prints READY once subscribed, then one line
                                     per message until killed
  mqtt_peer.py retained PORT FILTER  prints the retained messages under FILTER,
                                     sorted by topic, then exits

A line reads: topic TAB retained-flag TAB qos TAB payload as a JSON string.
The watcher subscribes with retain-as-published, so live messages show the
retained flag their publisher gave them.
"""
import json
import sys
import threading
import uuid

import paho.mqtt.client as mqtt
from paho.mqtt.subscribeoptions import SubscribeOptions


def line(msg):
    payload = msg.payload.decode("utf-8", "backslashreplace")
    return f"{msg.topic}\t{int(msg.retain)}\t{msg.qos}\t{json.dumps(payload)}"


def main():
    mode, port, topic_filter = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    client = mqtt.Client(client_id="peer-" + uuid.uuid4().hex[:12], protocol=mqtt.MQTTv5)
    probe = topic_filter.rstrip("#").rstrip("/") + "/__probe_" + uuid.uuid4().hex[:8]
    collected = []
    done = threading.Event()

    def on_connect(c, userdata, flags, rc, properties=None):
        options = SubscribeOptions(qos=1, retainAsPublished=True)
        if mode == "watch":
            c.subscribe(topic_filter, options=options)
        else:
            # The probe's own topic too: a filter of one topic does not cover it.
            c.subscribe([(topic_filter, options), (probe, options)])

    def on_subscribe(c, userdata, mid, reason_codes, properties=None):
        if mode == "watch":
            print("READY", flush=True)
        else:
            # Retained messages are delivered before this probe comes back.
            c.publish(probe, b"probe", qos=1, retain=False)

    def on_message(c, userdata, msg):
        if msg.topic == probe:
            done.set()
            return
        if mode == "watch":
            print(line(msg), flush=True)
        elif msg.retain:
            collected.append(msg)

    client.on_connect = on_connect
    client.on_subscribe = on_subscribe
    client.on_message = on_message
    client.connect("127.0.0.1", port, keepalive=30)
    if mode == "watch":
        client.loop_forever()
        return 0
    client.loop_start()
    ok = done.wait(20)
    client.loop_stop()
    client.disconnect()
    for msg in sorted(collected, key=lambda m: m.topic):
        print(line(msg))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
