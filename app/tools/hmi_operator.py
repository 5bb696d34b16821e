#!/usr/bin/python3
"""The operator and the HMI server in one, over the message broker, for
run.sh: takes what the edger application publishes (pages, strings, values,
heartbeats) as the HMI server would, prints it, and, asked for jobs, works the
production page as an operator would: downloads a job from a local job file,
starts it and answers the dialogs.

Exits 0 once the jobs asked for are edged (its last line then reads
"edged job <number>: right and left"), non-zero with the reason otherwise."""
import argparse
import os
import sys
import time

import pika

CYCLE_STATE_URIS = ("amqp://page_production_cyclecontrol_CYCLE_NAME_CycleState_Value",
                    "amqp://page_bird_view_CycleState_Value")
QUEUES = ["publishPage", "publishString", "setValue", "newHeartbeat", "pulseHeartbeat"]
PREFIX = "quintrel.services.ux."


def decode(cls, body):
    from thrift.protocol import TBinaryProtocol
    from thrift.transport import TTransport
    obj = cls()
    obj.read(TBinaryProtocol.TBinaryProtocol(TTransport.TMemoryBuffer(body)))
    return obj


def say(text):
    print(text, flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--gen-py", required=True, help="Python code generated from the HMI definitions")
    p.add_argument("--jobs", type=int, default=0, help="jobs to edge; 0: only watch")
    p.add_argument("--job-file", default="", help="the local job file the jobs come from")
    p.add_argument("--page-timeout", type=float, default=120.0,
                   help="seconds to wait for the production page when jobs are asked for")
    p.add_argument("--dialogs", type=int, default=0,
                   help="only watching: end after answering this many dialogs (0: never)")
    p.add_argument("--timeout", type=float, default=0.0,
                   help="give up after this many seconds (0: never)")
    args = p.parse_args()
    sys.path.insert(0, args.gen_py)
    from BaseTypes.ttypes import UxString
    from Pages.ttypes import UxPage
    from UxServerCommand.ttypes import UxGetSetValue, UxHeartbeat

    types = {"publishPage": UxPage, "publishString": UxString, "setValue": UxGetSetValue,
             "newHeartbeat": UxHeartbeat, "pulseHeartbeat": UxHeartbeat}
    params = pika.ConnectionParameters(host="127.0.0.1", port=args.port,
                                       credentials=pika.PlainCredentials("guest", "guest"),
                                       connection_attempts=30, retry_delay=1)
    conn = pika.BlockingConnection(params)
    ch = conn.channel()
    # The queues as the application declares them (auto-delete), so that
    # nothing it publishes before it is watched gets lost.
    for q in QUEUES:
        ch.queue_declare(PREFIX + q, durable=False, exclusive=False, auto_delete=True)

    pages = []
    started = time.time()
    # The operator answers every dialog of the cycle-message page with its
    # OK or YES button, a moment after the button shows (the dialog's text
    # comes meanwhile).
    dialog = {"text": "", "answer": None, "due": 0.0, "answered": 0}
    page = "amqp://page_cyclemessage_"

    # The job the operator edges: the local job file's name without ".job".
    number = os.path.splitext(os.path.basename(args.job_file))[0] if args.job_file else ""
    job = {"number": number, "state": "wait" if number else "none", "page": "", "cycle": "", "seen": [],
           "finished": 0, "done": 0, "failure": "", "loaded": False,
           "lastDialog": ""}

    def set_value(uri, text):
        from thrift.protocol import TBinaryProtocol
        from thrift.transport import TTransport
        value = UxGetSetValue(uri=uri, valueString=text)
        buf = TTransport.TMemoryBuffer()
        value.write(TBinaryProtocol.TBinaryProtocol(buf))
        ch.basic_publish("", PREFIX + "dataChanged", buf.getvalue())

    def operate():
        """One step of the operator's work on the job; an exit status when done."""
        state = job["cycle"]
        if job["failure"]:
            say("job %s stopped: %s" % (job["number"], job["failure"]))
            return 5
        if job["state"] == "wait" and job["page"] == "production" and state == "READY":
            # The machine is ready on the production screen: the operator
            # types the job number (the name of the local job file).
            set_value("amqp://page_prodution_JobNumber_Value", job["number"])
            say("job %s typed on the production page" % job["number"])
            job["state"] = "typed"
        elif job["state"] == "typed" and job["loaded"] and state == "READY":
            set_value("amqp://system_Command_Value", "CYCLE_START")
            say("job %s downloaded; start pressed" % job["number"])
            job["state"] = "started"
            job["seen"] = []
        elif job["state"] == "switched" and state == "READY" and time.time() >= job["due"]:
            set_value("amqp://system_Command_Value", "CYCLE_START")
            say("job %s: start pressed for the second lens" % job["number"])
            job.update(state="started", seen=[])
        elif job["state"] == "started" and state == "READY" and len(job["seen"]) > 1:
            finished = job["seen"].count("FINISH_PROCESS")
            # The HMI gets each value's latest state on its ticks, so the
            # short FINISH_PROCESS may not show; the cycle leaves
            # SELECT_NEXT_PHASE for READY only through it (an error passes
            # through WAIT_FOR_RESET and RESET).
            if finished == 0 and job["seen"][-2] == "SELECT_NEXT_PHASE":
                finished = 1
            job["finished"] += finished
            if finished == 0:
                why = (": " + job["lastDialog"]) if job["lastDialog"] else ""
                say("job %s not edged, the cycle came back to READY without finishing a lens%s" % (job["number"], why))
                return 5
            if job["finished"] < 2:
                # The machine stays on the side it edged (a second start
                # would recut that lens): the operator picks the left eye's
                # tab, as the right lens comes first, and loads the left lens.
                set_value("amqp://page_production_selectedTab_Value", "2")
                say("job %s: first lens edged; left eye selected" % job["number"])
                job.update(state="switched", due=time.time() + 1.0, seen=[])
                return None
            job["done"] += 1
            if job["done"] >= args.jobs:
                say("edged job %s: right and left" % job["number"])
                return 0
            job.update(state="wait", seen=[], finished=0, loaded=False)
        return None

    def watch_cycle(uri, value):
        # The downloaded job's data shows on the production page: the job is there.
        if job["state"] == "typed" and uri.startswith("amqp://page_production_right_eye_lens_"):
            job["loaded"] = True
        # The cycle's state shows on the production page's cycle control and
        # on the bird view; a short state may reach only one of them.
        if uri not in CYCLE_STATE_URIS or value == job["cycle"]:
            return
        job["cycle"] = value
        job["seen"].append(value)
        say("cycle state %s" % value)

    def answer_dialog():
        set_value(page + "Response_Value", dialog["answer"])
        say("dialog %r answered %s" % (dialog["text"], dialog["answer"]))
        dialog["answer"] = None
        dialog["answered"] += 1

    def watch_dialog(uri, value):
        if not uri.startswith(page):
            return
        if uri == page + "text_Value":
            dialog["text"] = value
            # An error that ends the operator's job, rather than a question.
            if job["state"] == "started" and value:
                job["lastDialog"] = value
            if job["state"] == "started" and "not available in this version" in value:
                job["failure"] = value
        for button, word in (("OkButton", "OK"), ("YesButton", "YES")):
            if uri == page + button + "_Visible" and value == "true":
                dialog["answer"] = word
                dialog["due"] = time.time() + 0.3

    def on_message(queue):
        def handle(channel, method, props, body):
            channel.basic_ack(method.delivery_tag)
            try:
                obj = decode(types[queue], body)
            except Exception as e:  # noqa: BLE001 - shown, not fatal
                say("cannot read a message on %s: %s" % (queue, e))
                return
            if queue == "publishPage":
                pages.append(obj.id)
                say("page %s published" % obj.id)
            elif queue == "publishString":
                say("value %s = %r" % (obj.value_URI, obj.value))
                watch_dialog(obj.value_URI, obj.value)
                watch_cycle(obj.value_URI, obj.value)
            elif queue == "setValue":
                say("value %s = %r" % (obj.uri, obj.valueString))
                watch_dialog(obj.uri, obj.valueString)
                watch_cycle(obj.uri, obj.valueString)
                if obj.uri == "amqp://system_CurrentPage_Value":
                    job["page"] = obj.valueString
            elif queue == "newHeartbeat":
                say("heartbeat %s registered" % obj.appId)
            else:
                say("heartbeat %s %d" % (obj.appId, obj.value))
        return handle

    for q in QUEUES:
        ch.basic_consume(PREFIX + q, on_message(q))

    say("watching the HMI queues on 127.0.0.1:%d" % args.port)
    while True:
        conn.process_data_events(time_limit=0.1)
        # A dialog's text may come after its button: it is waited for a
        # little longer before an empty one is answered.
        if dialog["answer"] and time.time() >= dialog["due"] and (dialog["text"] or time.time() >= dialog["due"] + 3):
            answer_dialog()
        if args.jobs <= 0:
            if args.dialogs and dialog["answered"] >= args.dialogs:
                say("answered %d dialogs" % dialog["answered"])
                return 0
            if args.timeout and time.time() - started > args.timeout:
                say("gave up after %d s" % args.timeout)
                return 2
            continue
        result = operate()
        if result is not None:
            return result
        if args.timeout and time.time() - started > args.timeout:
            say("gave up on job %s after %d s (cycle state %s)" % (job["number"], args.timeout, job["cycle"]))
            return 4
        if "production" not in pages and time.time() - started > args.page_timeout:
            say("no production page within %d s: cannot download job %s" % (args.page_timeout, args.job_file))
            return 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
