#!/usr/bin/python3
"""The operator and the HMI server in one, over the message broker, for
run.sh: takes what the edger application publishes (pages, strings, values,
heartbeats) as the HMI server would, prints it, and, asked for jobs, works the
production page as an operator would: chooses the job source (a local job
file or the lab host), downloads the job, starts it for each lens the job has
and answers the dialogs.

It tells what the machine did, never what it only asked for: a download
counts as done only when the machine came back to READY from it without a
notice that it refused the job ("job <number> not downloaded: <the dialog>"
otherwise, and the run ends), a lens counts as edged once the machine's job
log has its line, and the eye is the one the production page had selected
when start was pressed. Exits 0 once the jobs
asked for are edged (its last line then reads "edged job <number>: right and
left", or "right only" / "left only" for a job of one eye), non-zero with the
reason otherwise. A job file without a lens material (no LMATID and no
LMATTYPE record, as a frame-library job) is meant to be refused: a refusal
that names the lens material counts as that job's outcome ("job <number>
refused as expected: <the dialog>").

The machine asks before it edges a job the host sent under another number
than the one typed: the operator confirms it when it is the typed job under a
lab's letter prefix ("L2001" for 2001), and the lenses then count under the
host's number, the one the machine logs; any other job is declined, and the
job is reported refused without a start ("job <number> refused: ...")."""
import argparse
import csv
import io
import os
import re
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
# The production page's eye tabs: the eye the machine edges at the next start.
TAB_URI = "amqp://page_production_selectedTab_Value"
EYE_OF_TAB = {"1": "R", "2": "L"}
TAB_OF_EYE = {"R": "1", "L": "2"}
EYE_WORDS = {"R": "right", "L": "left"}
# The machine's question before it cuts a lens it has edged before: the
# operator loads new blanks only, so the answer is no.
RECUT_QUESTION = "is this a recut lens?"
# The machine's question when the host answered a job request with another
# job number than the one typed: "Job <typed> was asked for, but the host sent
# job <sent>." on its first line, "Edge job <sent>?" on the next.
OTHER_JOB_QUESTION = re.compile(r"^Job (.*) was asked for, but the host sent job (.*)\.$", re.MULTILINE)


def eyes_of(eyes):
    """The eyes of "R", "L" or "B", right first."""
    return [eye for eye in "RL" if eye in eyes or eyes == "B"]


def sides_of(eyes):
    """How a report names the eyes of a job: "right and left", "right only"
    or "left only"."""
    eyes = set(eyes)
    if eyes == {"R", "L"}:
        return "right and left"
    return "%s only" % EYE_WORDS[eyes.pop()] if eyes else "no lens"


def job_of_file(path):
    """The job number and the eyes ("R", "L" or "B") a DCS job file asks for:
    its DO record; without one, the eyes it carries a trace of (TRCFMT), as
    the machine takes such a job; both when it tells neither."""
    number = os.path.splitext(os.path.basename(path))[0]
    sides = ""
    traces = set()
    try:
        with open(path, encoding="latin-1") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "JOB" and value:
                    number = value
                elif key == "DO" and value in ("R", "L", "B"):
                    sides = value
                elif key == "TRCFMT":
                    fields = value.split(";")
                    if len(fields) > 3 and fields[3] in ("R", "L", "B"):
                        traces.update(eyes_of(fields[3]))
    except OSError:
        pass
    if not sides:
        sides = traces.pop() if len(traces) == 1 else "B"
    return number, sides


def other_job_sent(text):
    """The job number the host sent instead of the one asked for, when the
    dialog's text is the machine's question about it; else None."""
    match = OTHER_JOB_QUESTION.search(text)
    return match.group(2) if match else None


def same_job(typed, sent):
    """Whether the host's job number is the typed one as a lab writes it: a
    letter prefix ("L2001" for 2001) and leading zeros do not count."""
    core = re.sub(r"^[A-Za-z]*", "", sent.strip()).lstrip("0")
    return bool(core) and core == typed.strip().lstrip("0")


def answer_for(text, buttons, typed=None):
    """The button the operator presses on a dialog showing these buttons: no
    to the recut question, yes to the host's other job number only when it is
    the typed job under the lab's prefix, else YES or OK."""
    if RECUT_QUESTION in text.lower():
        return "NO"
    sent = other_job_sent(text)
    if sent is not None and typed is not None and not same_job(typed, sent):
        return "NO"
    return "YES" if "YES" in buttons else "OK"


class JobLog:
    """The machine's job log (logs/job.csv), which gets a line for each lens
    the machine finishes: the job's number and whether the lens had been
    edged before (its Recut column)."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def mark(self):
        """What the log holds now is not read again."""
        try:
            self.offset = os.path.getsize(self.path)
        except OSError:
            self.offset = 0

    def lenses(self, number):
        """The lenses of job `number` finished since the mark: a list of
        True for a lens edged before (a recut), False for a new one."""
        try:
            with open(self.path, "rb") as f:
                if os.fstat(f.fileno()).st_size < self.offset:
                    self.offset = 0  # a new log
                f.seek(self.offset)
                text = f.read().decode("latin-1")
        except OSError:
            return []
        found = []
        for row in csv.reader(io.StringIO(text), skipinitialspace=True):
            if len(row) > 3 and row[0] != "StartTime" and row[2] == number:
                found.append(row[3].strip() == "Y")
        return found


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
    chooses the job source, types the job number, presses start once the
    machine has downloaded the job, edges each lens the job asks for on the
    eye the machine shows, and counts the jobs edged."""

    def __init__(self, set_value, say, queue, jobs, source="file", job_log=None):
        """queue: the (job number, eyes) to edge, taken in turn; a third
        element True marks a job the machine is meant to refuse for its
        missing lens material. job_log: the machine's JobLog."""
        self.set_value = set_value
        self.say = say
        self.queue = [tuple(entry) + (False,) * (3 - len(entry)) for entry in queue]
        self.number, self.eyes, self.refused = self.queue[0] if self.queue else ("", "B", False)
        self.jobs = jobs
        self.source = source
        self.job_log = job_log
        self.state = "wait" if self.number else "none"
        self.page = ""
        self.cycle = ""
        self.seen = []
        self.done = 0
        self.failure = ""
        self.downloading = False
        # The eye tab the production page shows (the page starts on the right eye).
        self.tab = "1"
        self.wanted_tab = ""
        self.eye = ""  # the eye being edged
        self.cut = []  # the eyes the machine edged for this job, in turn
        self.dialogs = []  # the texts shown since start was last pressed
        # The job number the machine took for the typed job: the typed one,
        # or the host's other number once the operator confirmed it. The
        # machine logs its lenses under it.
        self.taken = self.number
        self.declined = ""  # the job-number question answered no, for this job
        self.declined_jobs = []  # the jobs the operator declined so
        # The notice (a dialog with OK alone) that ended the typed job's
        # download: the machine refused the job and the page shows none.
        self.download_refusal = ""

    def reason(self):
        """Why a lens was not finished: the first text of its run that is no
        progress message ("Preparing process...", "Opening Operator
        Door..."), as those of the reset that follows an error come after
        it; else the last text."""
        for text in self.dialogs:
            if not text.rstrip().endswith("..."):
                return " ".join(text.split())
        return " ".join(self.dialogs[-1].split()) if self.dialogs else ""

    def answer(self, text, buttons):
        """The button pressed on the dialog showing `text` and `buttons`. The
        question about another job number the host sent is answered for the
        typed job: confirmed, the machine edges the host's number and its
        lenses are counted under it; declined, the machine drops the job."""
        typed = self.state == "typed"
        word = answer_for(text, buttons, self.number if typed else None)
        if typed and self.downloading and "YES" not in buttons and not self.download_refusal:
            # Not a question but a notice: the download ended with it.
            self.download_refusal = " ".join(text.split())
        sent = other_job_sent(text)
        if sent is None or not typed:
            return word
        if word == "YES":
            self.taken = sent
            self.say("job %s: the host sent it as job %s; its lenses count under that number" % (self.number, sent))
        else:
            self.declined = " ".join(text.split())
        return word

    def shown(self):
        """The job as the reports name it: its number, and the machine's own
        when the machine took the host's other number."""
        return self.number if self.taken == self.number else "%s (typed %s)" % (self.taken, self.number)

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
        if uri == TAB_URI and value in EYE_OF_TAB:
            self.tab = value
        # The cycle's state shows on the production page's cycle control and
        # on the bird view; a short state may reach only one of them.
        if uri not in CYCLE_STATE_URIS or value == self.cycle:
            return
        self.cycle = value
        self.seen.append(value)
        self.say("cycle state %s" % value)
        # The typed job's download: the machine left READY for it; the page's
        # values before that are still the previous job's.
        if self.state == "typed" and value == "DOWNLOAD_JOB":
            self.downloading = True

    def press_start(self, line):
        """Start, for the lens of the eye the page shows; `line` tells it,
        with %s for the eye."""
        if self.job_log is not None:
            self.job_log.mark()
        self.set_value("amqp://system_Command_Value", "CYCLE_START")
        self.eye = EYE_OF_TAB[self.tab]
        self.say(line % EYE_WORDS[self.eye])
        self.state = "started"
        self.seen = []
        self.dialogs = []

    def operate(self, now):
        """One step of the operator's work on the job; an exit status when done."""
        state = self.cycle
        if self.failure:
            self.say("job %s stopped: %s" % (self.number, self.failure))
            return 5
        if self.state == "wait" and self.page == "production" and state == "READY":
            # The machine is ready on the production screen: the operator
            # chooses where the job comes from, then types its number.
            self.set_value(SOURCE_URI, SOURCE_IDS[self.source])
            self.set_value(JOB_NUMBER_URI, self.number)
            self.say("job %s typed on the production page (source: %s)" %
                     (self.number, "lab host" if self.source == "host" else "local file"))
            self.state = "typed"
            self.downloading = False
            self.download_refusal = ""
        elif self.state == "typed" and self.downloading and state == "READY" and self.declined:
            # The host sent another job and the operator declined it: the
            # machine dropped it, and start would find no job.
            self.say("job %s refused: the host sent another job, declined, start not pressed (%s)" %
                     (self.number, self.declined))
            self.declined_jobs.append(self.number)
            return self.next_job()
        elif self.state == "typed" and self.downloading and state == "READY" and self.download_refusal:
            # Back to READY after the machine told why it took no job: the
            # page shows none, and there is nothing to start.
            self.say("job %s not downloaded: %s" % (self.number, self.download_refusal))
            return 5
        elif self.state == "typed" and self.downloading and state == "READY":
            # Back to READY from the download without a refusal: the job is
            # the machine's.
            self.press_start("job %s downloaded; start pressed for the %%s lens" % self.number)
        elif self.state == "switched" and state == "READY" and self.tab == self.wanted_tab:
            # The page shows the eye chosen: the machine edges that lens next.
            self.press_start("job %s: start pressed for the %%s lens" % self.number)
        elif self.state == "started" and state == "READY" and len(self.seen) > 1:
            return self.lens_ended()
        return None

    def lens_ended(self):
        """The cycle came back to READY after a start: what the machine's
        job log says it finished decides what follows."""
        lenses = self.job_log.lenses(self.taken) if self.job_log is not None else []
        if any(lenses):
            self.say("job %s not edged as asked: the machine recut the %s lens (its job log marks it a recut)" %
                     (self.shown(), EYE_WORDS[self.eye]))
            return 5
        if not lenses:
            refusal = [text for text in self.dialogs if MATERIAL_REFUSAL in text.lower()]
            if self.refused and refusal:
                # The job without lens material, refused before anything was
                # cut, as it should be: the job's expected outcome.
                self.say("job %s refused as expected: %s" % (self.number, refusal[0]))
                return self.next_job()
            reason = self.reason()
            why = (": " + reason) if reason else ""
            self.say("job %s not edged, the cycle came back to READY without finishing a lens%s" %
                     (self.shown(), why))
            return 5
        self.cut.append(self.eye)
        left = [eye for eye in eyes_of(self.eyes) if eye not in self.cut]
        if left:
            # The machine stays on the eye it edged (a second start would
            # recut that lens): the operator picks the other eye's tab and
            # starts once the page shows it.
            self.wanted_tab = TAB_OF_EYE[left[0]]
            self.set_value(TAB_URI, self.wanted_tab)
            self.say("job %s: %s lens edged; %s eye selected" %
                     (self.shown(), EYE_WORDS[self.eye], EYE_WORDS[left[0]]))
            self.state = "switched"
            self.seen = []
            return None
        if sorted(self.cut) != sorted(eyes_of(self.eyes)):
            self.say("job %s not edged as asked: the machine edged %s, the job asks for %s" %
                     (self.shown(), sides_of(self.cut), sides_of(eyes_of(self.eyes))))
            return 5
        self.say("edged job %s: %s" % (self.shown(), sides_of(self.cut)))
        return self.next_job()

    def next_job(self):
        """The job is over: 0 when it was the last one asked for (6 when the
        operator declined one of them), else the next job of the queue is
        taken (None)."""
        self.done += 1
        if self.done >= self.jobs:
            if self.declined_jobs:
                self.say("job %s declined at the job-number question: not every job asked for was edged" %
                         ", ".join(self.declined_jobs))
                return 6
            return 0
        self.number, self.eyes, self.refused = self.queue[self.done % len(self.queue)]
        self.taken = self.number
        self.declined = ""
        self.state = "wait"
        self.seen = []
        self.cut = []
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
    p.add_argument("--job-log", default="",
                   help="the machine's job log (logs/job.csv of its working folder), which tells the lenses it "
                        "finished; needed to edge jobs")
    p.add_argument("--source", choices=("file", "host"), default="file",
                   help="where the production page takes the job from: a local job file or the lab host")
    p.add_argument("--page-timeout", type=float, default=120.0,
                   help="seconds to wait for the production page when jobs are asked for")
    p.add_argument("--dialogs", type=int, default=0,
                   help="only watching: end after answering this many dialogs (0: never)")
    p.add_argument("--timeout", type=float, default=0.0,
                   help="give up after this many seconds (0: never)")
    args = p.parse_args()
    if args.jobs > 0 and not args.job_log:
        p.error("--job-log is needed to edge jobs: a lens counts as edged once the machine's job log has it")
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
    # The operator answers every dialog of the cycle-message page that shows
    # an OK or YES button, a moment after the button shows (the dialog's text
    # comes meanwhile): OK or YES, but no to the recut question.
    dialog = {"text": "", "buttons": set(), "pending": False, "due": 0.0, "answered": 0}
    page = "amqp://page_cyclemessage_"

    def set_value(uri, text):
        from thrift.protocol import TBinaryProtocol
        from thrift.transport import TTransport
        value = UxGetSetValue(uri=uri, valueString=text)
        buf = TTransport.TMemoryBuffer()
        value.write(TBinaryProtocol.TBinaryProtocol(buf))
        ch.basic_publish("", PREFIX + "dataChanged", buf.getvalue())

    # The jobs the operator edges: the job number each file gives (its JOB
    # record, else the file's name without ".job") and the eyes it asks for.
    queue = [job_of_file(path) + (lacks_material(path),) for path in args.job_file]
    if args.job_number:
        queue = [(args.job_number, queue[0][1] if queue else "B")]
    job = JobOperator(set_value, say, queue, args.jobs, args.source,
                      JobLog(args.job_log) if args.job_log else None)

    def answer_dialog():
        word = job.answer(dialog["text"], dialog["buttons"])
        set_value(page + "Response_Value", word)
        say("dialog %r answered %s" % (dialog["text"], word))
        dialog["pending"] = False
        dialog["buttons"] = set()
        dialog["answered"] += 1

    def watch_dialog(uri, value):
        if not uri.startswith(page):
            return
        if uri == page + "text_Value":
            dialog["text"] = value
            job.on_dialog_text(value)
        for button, word in (("OkButton", "OK"), ("YesButton", "YES"), ("NoButton", "NO"),
                             ("CancelButton", "CANCEL")):
            if uri != page + button + "_Visible":
                continue
            if value != "true":
                dialog["buttons"].discard(word)
                continue
            dialog["buttons"].add(word)
            if word in ("OK", "YES"):
                dialog["pending"] = True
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
        if dialog["pending"] and time.time() >= dialog["due"] and (dialog["text"] or time.time() >= dialog["due"] + 3):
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
