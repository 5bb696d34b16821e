#!/usr/bin/python3
"""Stand-in for the HMI server in the connector tests: consumes what the
connector publishes, publishes values on "dataChanged", answers requests.
Prints one JSON object per line; exits 0 on success, 2 on time-out.

--timeout is a hang guard: a loaded host may hold this process back for
long, so what has reached it is always taken, and only a wait for more that
stays idle for the rest of the time ends a consume or serve early."""
import argparse
import json
import sys
import time
import uuid

import pika

TYPES = {
    "UxGetSetValue": ("UxServerCommand", "UxGetSetValue"),
    "UxHeartbeat": ("UxServerCommand", "UxHeartbeat"),
    "UxString": ("BaseTypes", "UxString"),
    "UxPage": ("Pages", "UxPage"),
}


def thrift_class(name):
    import importlib
    module, cls = TYPES[name]
    return getattr(importlib.import_module(module + ".ttypes"), cls)


def decode(name, body):
    """The body read with the Thrift binary protocol, as flat fields d_<name>."""
    from thrift.protocol import TBinaryProtocol
    from thrift.transport import TTransport
    obj = thrift_class(name)()
    try:
        obj.read(TBinaryProtocol.TBinaryProtocol(TTransport.TMemoryBuffer(body)))
        obj.validate()
    except Exception as e:  # noqa: BLE001 - reported to the test
        return {"decode_error": str(e)}
    out = {}
    for key, value in obj.__dict__.items():
        if value is None or isinstance(value, (str, int, float, bool)):
            out["d_" + key] = value
        else:
            out["d_" + key] = repr(value)
    return out


def encode_value(uri, value_string):
    from thrift.protocol import TBinaryProtocol
    from thrift.transport import TTransport
    obj = thrift_class("UxGetSetValue")(uri=uri, valueString=value_string)
    buf = TTransport.TMemoryBuffer()
    obj.write(TBinaryProtocol.TBinaryProtocol(buf))
    return buf.getvalue()


def connect(args):
    params = pika.ConnectionParameters(host="127.0.0.1", port=args.port,
                                       credentials=pika.PlainCredentials("guest", "guest"),
                                       connection_attempts=3, retry_delay=0.5)
    return pika.BlockingConnection(params)


DECODE = None


def describe(method, props, body):
    d = {
        "exchange": method.exchange,
        "routing_key": method.routing_key,
        "redelivered": method.redelivered,
        "app_id": props.app_id,
        "content_type": props.content_type,
        "content_encoding": props.content_encoding,
        "correlation_id": props.correlation_id,
        "reply_to": props.reply_to,
        "delivery_mode": props.delivery_mode,
        "priority": props.priority,
        "expiration": props.expiration,
        "message_id": props.message_id,
        "timestamp": props.timestamp,
        "user_id": props.user_id,
        "type": props.type,
        "headers": props.headers,
        "body_hex": body.hex(),
    }
    if DECODE:
        d.update(decode(DECODE, body))
    return d


def wait_queue(ch_factory, queue, deadline):
    """Waits until the queue exists (the connector declares it)."""
    while True:
        conn, ch = ch_factory()
        try:
            ch.queue_declare(queue, passive=True)
            return conn, ch
        except pika.exceptions.ChannelClosedByBroker:
            conn.close()
            if time.time() > deadline:
                print(json.dumps({"error": "no queue " + queue}))
                sys.exit(2)
            time.sleep(0.1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("command", choices=["consume", "publish", "serve", "check-flags", "request", "bind-publish", "purge", "declare-durable"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--queue", action="append", default=[])
    p.add_argument("--count", type=int, default=1)
    p.add_argument("--timeout", type=float, default=120.0)
    p.add_argument("--body-hex", default="")
    p.add_argument("--reply-hex", default="")
    p.add_argument("--correlation-id")
    p.add_argument("--reply-to")
    p.add_argument("--delay", type=float, default=0.0)
    p.add_argument("--routing-key", default="")
    p.add_argument("--gen-py", help="folder of the Python code generated from the HMI definitions")
    p.add_argument("--decode", choices=sorted(TYPES), help="decode bodies as this structure")
    p.add_argument("--value", nargs=2, metavar=("URI", "TEXT"),
                   help="body (or reply) = a UxGetSetValue with this uri and valueString")
    args = p.parse_args()
    if args.gen_py:
        sys.path.insert(0, args.gen_py)
    global DECODE
    DECODE = args.decode
    if args.value:
        encoded = encode_value(args.value[0], args.value[1]).hex()
        args.body_hex = args.reply_hex = encoded
    deadline = time.time() + args.timeout

    def factory():
        c = connect(args)
        return c, c.channel()

    if args.command == "check-flags":
        # The connector's flags: auto-delete only. Declaring with the same
        # flags succeeds; with durable set the broker refuses.
        for q in args.queue:
            conn, ch = wait_queue(factory, q, deadline)
            result = {"queue": q}
            try:
                ch.queue_declare(q, durable=False, exclusive=False, auto_delete=True)
                result["same_flags"] = "ok"
            except pika.exceptions.ChannelClosedByBroker as e:
                result["same_flags"] = str(e.reply_code)
                ch = conn.channel()
            try:
                ch.queue_declare(q, durable=True, exclusive=False, auto_delete=True)
                result["durable"] = "ok"
            except pika.exceptions.ChannelClosedByBroker as e:
                result["durable"] = str(e.reply_code)
            print(json.dumps(result))
            conn.close()
        return 0

    if args.command == "declare-durable":
        # Queues as a server with other ideas would declare them.
        conn = connect(args)
        ch = conn.channel()
        for q in args.queue:
            ch.queue_declare(q, durable=True)
        conn.close()
        print(json.dumps({"declared": len(args.queue)}))
        return 0

    if args.command == "purge":
        # Empties queues that earlier runs may have left; absent ones are fine.
        conn = connect(args)
        for q in args.queue:
            ch = conn.channel()
            try:
                ch.queue_purge(q)
            except pika.exceptions.ChannelClosedByBroker:
                pass
        conn.close()
        print(json.dumps({"purged": len(args.queue)}))
        return 0

    if args.command == "consume":
        queue = args.queue[0]
        conn, ch = wait_queue(factory, queue, deadline)
        got = 0
        for method, props, body in ch.consume(queue, inactivity_timeout=max(0.1, deadline - time.time())):
            if method is None:
                break
            print(json.dumps(describe(method, props, body)), flush=True)
            ch.basic_ack(method.delivery_tag)
            got += 1
            if got >= args.count:
                break
        conn.close()
        return 0 if got >= args.count else 2

    if args.command == "serve":
        queue = args.queue[0]
        conn, ch = wait_queue(factory, queue, deadline)
        got = 0
        for method, props, body in ch.consume(queue, inactivity_timeout=max(0.1, deadline - time.time())):
            if method is None:
                break
            print(json.dumps(describe(method, props, body)), flush=True)
            if args.delay:
                time.sleep(args.delay)
            if props.reply_to:
                ch.basic_publish("", props.reply_to, bytes.fromhex(args.reply_hex),
                                 pika.BasicProperties(correlation_id=props.correlation_id))
            ch.basic_ack(method.delivery_tag)
            got += 1
            if got >= args.count:
                break
        conn.close()
        return 0 if got >= args.count else 2

    if args.command == "publish":
        queue = args.queue[0]
        conn, ch = wait_queue(factory, queue, deadline)
        props = pika.BasicProperties(correlation_id=args.correlation_id, reply_to=args.reply_to)
        for _ in range(args.count):
            ch.basic_publish("", queue, bytes.fromhex(args.body_hex), props)
        print(json.dumps({"published": args.count}))
        conn.close()
        return 0

    if args.command == "bind-publish":
        # Reaches the queue through another exchange under another routing key.
        queue = args.queue[0]
        conn, ch = wait_queue(factory, queue, deadline)
        ch.queue_bind(queue, "amq.direct", routing_key=args.routing_key)
        ch.basic_publish("amq.direct", args.routing_key, bytes.fromhex(args.body_hex))
        ch.queue_unbind(queue, "amq.direct", routing_key=args.routing_key)
        print(json.dumps({"published": 1}))
        conn.close()
        return 0

    if args.command == "request":
        queue = args.queue[0]
        conn, ch = wait_queue(factory, queue, deadline)
        reply_queue = ch.queue_declare("", exclusive=True).method.queue
        cid = str(uuid.uuid4())
        ch.basic_publish("", queue, bytes.fromhex(args.body_hex),
                         pika.BasicProperties(correlation_id=cid, reply_to=reply_queue))
        for method, props, body in ch.consume(reply_queue, inactivity_timeout=max(0.1, deadline - time.time())):
            if method is None:
                break
            d = describe(method, props, body)
            d["sent_correlation_id"] = cid
            print(json.dumps(d), flush=True)
            ch.basic_ack(method.delivery_tag)
            conn.close()
            return 0
        conn.close()
        return 2
    return 1


if __name__ == "__main__":
    sys.exit(main())
