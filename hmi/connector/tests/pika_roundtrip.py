#!/usr/bin/python3
"""Publish-to-consume latency of python3-pika on a broker, for comparison
with the connector's: one queue, one message in flight at a time."""
import argparse
import json
import time
import uuid

import pika

p = argparse.ArgumentParser()
p.add_argument("--port", type=int, required=True)
p.add_argument("--count", type=int, default=1000)
p.add_argument("--size", type=int, default=40)
args = p.parse_args()

conn = pika.BlockingConnection(pika.ConnectionParameters(host="127.0.0.1", port=args.port))
pub = conn.channel()
sub = conn.channel()
queue = "bench.pika." + uuid.uuid4().hex
sub.queue_declare(queue, auto_delete=True)
body = b"v" * args.size
arrived = []


def on_message(ch, method, props, got):
    ch.basic_ack(method.delivery_tag)
    arrived.append(time.perf_counter())


sub.basic_consume(queue, on_message)
samples = []
for _ in range(args.count):
    start = time.perf_counter()
    pub.basic_publish("", queue, body)
    while not arrived:
        conn.process_data_events(time_limit=1)
    samples.append(arrived.pop() - start)
conn.close()
samples.sort()
print(json.dumps({"mean_us": sum(samples) / len(samples) * 1e6, "median_us": samples[len(samples) // 2] * 1e6}))
