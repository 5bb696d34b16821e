#!/usr/bin/python3
"""The operator and the HMI server in one, over the message broker, for
run.sh: takes what the edger application publishes (pages, strings, values,
heartbeats) as the HMI server would, prints it, and, asked for jobs, works the
production page as an operator would: chooses the job source (a local job
file or the lab host), downloads the job, starts it for each lens the job has
and answers the dialogs.

Exits 0 once the jobs asked for are edged (its last line then reads
"edged job <number>: right and left", or "right only" / "left only" for a job
of one eye), non-zero with the reason otherwise. A job file without a lens
material (no LMATID and no LMATTYPE record, as a frame-library job) is meant
to be refused: a refusal that names the lens material counts as that job's
outcome ("job <number> refused as expected: <the dialog>")."""
import argparse
import os
import sys
import time

import pika

CYCLE_STATE_URIS = ("amqp://page_production_cyclecontrol_CYCLE_NAME_CycleState_Value",
                    "amqp://page_bird_view_CycleState_Value")
QUEUES = ["publishPage", "publishString", "setValue", "newHeartbeat", "pulseHeartbeat"]
PREFIX = "quintrel.services.ux."


# The production page's job sources (the tray's Source list ids).
SOURCE_IDS = {"file": "0", "host": "1"}
SOURCE_URI = "amqp://page_production_Source_Value"
# Where the operator types the job number (the page's own spelling).
JOB_NUMBER_URI = "amqp://page_prodution_JobNumber_Value"
# How long the machine stays READY before the operator types the next job.
SETTLE_SECONDS = 2.0


def job_of_file(path):
    """The job number and the eyes ("R", "L" or "B") a DCS job file gives."""
    number = os.path.splitext(os.path.basename(path))[0]
    eyes = "B"
    try:
        with open(path, encoding="latin-1") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "JOB" and value:
                    number = value
                elif key == "DO" and value in ("R", "L", "B"):
                    eyes = value
    except OSError:
        pass
    return number, eyes


def lacks_material(path):
    """True when a DCS job file names no lens material (neither LMATID nor
    LMATTYPE with a value): the machine refuses such a job before it cuts."""
    try:
        with open(path, encoding="latin-1") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key in ("LMATID", "LMATTYPE") and value.strip(" ;?"):
                    return False
    except OSError:
        return False
    return True


# The words of the machine's refusal of a job without a usable lens material.
MATERIAL_REFUSAL = "lens material"


class JobOperator:
    """The operator's work on the production page, one step at a time:
    chooses the job source, types the job number, presses start, edges the
    lenses the job has (right first) and counts the jobs edged."""

    def __init__(self, set_value, say, queue, jobs, source="file"):
        """queue: the (job number, eyes) to edge, taken in turn; a third
        element True marks a job the machine is meant to refuse for its
        missing lens material."""
        self.set_value = set_value
        self.say = say
        self.queue = [tuple(entry) + (False,) * (3 - len(entry)) for entry in queue]
        self.number, self.eyes, self.refused = self.queue[0] if self.queue else ("", "B", False)
        self.jobs = jobs
        self.source = source
        self.state = "wait" if self.number else "none"
        self.page = ""
        self.cycle = ""
        self.seen = []
        self.finished = 0
        self.done = 0
        self.failure = ""
        self.loaded = False
        self.ready_since = None
        self.dialogs = []  # the texts shown since start was last pressed
        self.due = 0.0

    def lenses(self):
        return 2 if self.eyes == "B" else 1

    def sides(self):
        return {"B": "right and left", "R": "right only", "L": "left only"}[self.eyes]

    def reason(self):
        """Why a lens was not finished: the first text of its run that is no
        progress message ("Preparing process...", "Opening Operator
        Door..."), as those of the reset that follows an error come after
        it; else the last text."""
        for text in self.dialogs:
            if not text.rstrip().endswith("..."):
                return text
        return self.dialogs[-1] if self.dialogs else ""

    def on_dialog_text(self, value):
        if self.state != "started" or not value:
            return
        self.dialogs.append(value)
        # An error that ends the operator's job, rather than a question.
        if "not available in this version" in value:
            self.failure = value

    def on_value(self, uri, value):
        if uri == "amqp://system_CurrentPage_Value":
            self.page = value
        # The downloaded job's data shows on the production page: the job is
        # there (a job for one eye shows only that eye's lens). The number is
        # typed once the page has settled after the previous job (see
        # operate), so these values are the typed job's.
        if self.state == "typed" and (uri.startswith("amqp://page_production_right_eye_lens_") or
                                      uri.startswith("amqp://page_production_left_eye_lens_")):
            self.loaded = True
        # The cycle's state shows on the production page's cycle control and
        # on the bird view; a short state may reach only one of them.
        if uri not in CYCLE_STATE_URIS or value == self.cycle:
            return
        self.cycle = value
        self.seen.append(value)
        self.say("cycle state %s" % value)

    def operate(self, now):
        """One step of the operator's work on the job; an exit status when done."""
        state = self.cycle
        if self.failure:
            self.say("job %s stopped: %s" % (self.number, self.failure))
            return 5
        if state != "READY":
            self.ready_since = None
        elif self.ready_since is None:
            self.ready_since = now
        # The page still publishes the last job's lens values (its duration,
        # say) for a moment after the machine came back to READY: the
        # operator types the next number once they are out, as those would
        # otherwise pass for the new job's and a start would recut the last
        # one.
        if (self.state == "wait" and self.page == "production" and state == "READY" and
                now >= self.ready_since + SETTLE_SECONDS):
            # The machine is ready on the production screen: the operator
            # chooses where the job comes from, then types its number.
            self.set_value(SOURCE_URI, SOURCE_IDS[self.source])
            self.set_value(JOB_NUMBER_URI, self.number)
            self.say("job %s typed on the production page (source: %s)" %
                     (self.number, "lab host" if self.source == "host" else "local file"))
            self.state = "typed"
        elif self.state == "typed" and self.loaded and state == "READY":
            self.set_value("amqp://system_Command_Value", "CYCLE_START")
            self.say("job %s downloaded; start pressed" % self.number)
            self.state = "started"
            self.seen = []
            self.dialogs = []
        elif self.state == "switched" and state == "READY" and now >= self.due:
            self.set_value("amqp://system_Command_Value", "CYCLE_START")
            self.say("job %s: start pressed for the second lens" % self.number)
            self.state = "started"
            self.seen = []
            self.dialogs = []
        elif self.state == "started" and state == "READY" and len(self.seen) > 1:
            finished = self.seen.count("FINISH_PROCESS")
            # The HMI gets each value's latest state on its ticks, so the
            # short FINISH_PROCESS may not show; the cycle leaves
            # SELECT_NEXT_PHASE for READY only through it (an error passes
            # through WAIT_FOR_RESET and RESET).
            if finished == 0 and self.seen[-2] == "SELECT_NEXT_PHASE":
                finished = 1
            self.finished += finished
            refusal = [text for text in self.dialogs if MATERIAL_REFUSAL in text.lower()]
            if finished == 0 and self.refused and refusal:
                # The job without lens material, refused before anything was
                # cut, as it should be: the job's expected outcome.
                self.say("job %s refused as expected: %s" % (self.number, refusal[0]))
                return self.next_job()
            if finished == 0:
                reason = self.reason()
                why = (": " + reason) if reason else ""
                self.say("job %s not edged, the cycle came back to READY without finishing a lens%s" %
                         (self.number, why))
                return 5
            if self.finished < self.lenses():
                # The machine stays on the side it edged (a second start
                # would recut that lens): the operator picks the left eye's
                # tab, as the right lens comes first, and loads the left lens.
                self.set_value("amqp://page_production_selectedTab_Value", "2")
                self.say("job %s: first lens edged; left eye selected" % self.number)
                self.state = "switched"
                self.due = now + 1.0
                self.seen = []
                return None
            self.say("edged job %s: %s" % (self.number, self.sides()))
            return self.next_job()
        return None

    def next_job(self):
        """The job is over: 0 when it was the last one asked for, else the
        next job of the queue is taken (None)."""
        self.done += 1
        if self.done >= self.jobs:
            return 0
        self.number, self.eyes, self.refused = self.queue[self.done % len(self.queue)]
        self.state = "wait"
        self.seen = []
        self.finished = 0
        self.loaded = False
        self.dialogs = []
        return None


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
    p.add_argument("--job-file", action="append", default=[],
                   help="a job file the jobs come from (its JOB and DO records); several are edged in turn")
    p.add_argument("--job-number", default="", help="the job number to type (default: the job file's)")
    p.add_argument("--source", choices=("file", "host"), default="file",
                   help="where the production page takes the job from: a local job file or the lab host")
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

    def set_value(uri, text):
        from thrift.protocol import TBinaryProtocol
        from thrift.transport import TTransport
        value = UxGetSetValue(uri=uri, valueString=text)
        buf = TTransport.TMemoryBuffer()
        value.write(TBinaryProtocol.TBinaryProtocol(buf))
        ch.basic_publish("", PREFIX + "dataChanged", buf.getvalue())

    # The jobs the operator edges: the job number each file gives (its JOB
    # record, else the file's name without ".job") and the eyes it has.
    queue = [job_of_file(path) + (lacks_material(path),) for path in args.job_file]
    if args.job_number:
        queue = [(args.job_number, queue[0][1] if queue else "B")]
    job = JobOperator(set_value, say, queue, args.jobs, args.source)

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
            job.on_dialog_text(value)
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
                job.on_value(obj.value_URI, obj.value)
            elif queue == "setValue":
                say("value %s = %r" % (obj.uri, obj.valueString))
                watch_dialog(obj.uri, obj.valueString)
                job.on_value(obj.uri, obj.valueString)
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
        result = job.operate(time.time())
        if result is not None:
            return result
        if args.timeout and time.time() - started > args.timeout:
            say("gave up on job %s after %d s (cycle state %s)" % (job.number, args.timeout, job.cycle))
            return 4
        if "production" not in pages and time.time() - started > args.page_timeout:
            say("no production page within %d s: cannot download job %s" % (args.page_timeout, job.number))
            return 3


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
