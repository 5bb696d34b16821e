"""The operator stand-in's work on the production page, driven with the
values the application would publish and the lines its job log gets: the job
source it chooses, the download it waits for, the lenses it edges for a job
of one or two eyes, and what it reports of them."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import hmi_operator  # noqa: E402

STATE = hmi_operator.CYCLE_STATE_URIS[0]
START = ("amqp://system_Command_Value", "CYCLE_START")
JOB_LOG_HEADER = ("StartTime, Duration, JobId, Recut, Material, Rimless, Bevel, Groove, "
                  "Drill, Polish, FrontSB, BackSB, Shelf, Mill, AuxGroove\n")


class Run:
    """The machine's side as the stand-in meets it: its page values, its job
    log, and its echo of the eye tab the operator picks."""

    def __init__(self, eyes, source, jobs=1, folder=None):
        self.writes = []
        self.lines = []
        self.now = 0.0
        self.tick = 2.0
        self.echoes = []
        self.echo_tabs = True
        self.log_path = os.path.join(folder, "job.csv")
        queue = [("4711", eyes)] if isinstance(eyes, str) else eyes
        self.op = hmi_operator.JobOperator(self.write, self.lines.append, queue, jobs, source,
                                           hmi_operator.JobLog(self.log_path))

    def write(self, uri, text):
        self.writes.append((uri, text))
        if uri == hmi_operator.TAB_URI and self.echo_tabs:
            self.echoes.append(text)  # the page takes the tab and publishes it

    def value(self, uri, text):
        self.op.on_value(uri, text)
        return self.step()

    def step(self):
        while self.echoes:
            self.op.on_value(hmi_operator.TAB_URI, self.echoes.pop(0))
        self.now += self.tick
        return self.op.operate(self.now)

    def log_lens(self, number, recut=False):
        """The line the machine appends to its job log as it finishes a lens."""
        new = not os.path.exists(self.log_path)
        with open(self.log_path, "a", encoding="latin-1") as f:
            if new:
                f.write(JOB_LOG_HEADER)
            f.write("12/16/2026 10:00:00.000, 3:21, %s, %s, Poly, N, Y, N, N, N, N, N, N, N, N, \n" %
                    (number, "Y" if recut else "N"))

    def download(self, tab=None):
        """The machine downloads the typed job (the page showing `tab`'s eye
        when it changes); the result of the last step."""
        self.assertNone(self.value(STATE, "DOWNLOAD_JOB"))
        if tab:
            self.assertNone(self.value(hmi_operator.TAB_URI, tab))
        return self.value(STATE, "READY")

    def edge_one_lens(self, logged=True, recut=False, number=None):
        """The cycle runs a lens from start to READY; the result of the last step."""
        for state in ("PREPARE_PROCESS", "SELECT_NEXT_PHASE", "FINISH_PROCESS"):
            self.assertNone(self.value(STATE, state))
        if logged:
            self.log_lens(number or self.op.number, recut)
        return self.value(STATE, "READY")

    def starts(self):
        return self.writes.count(START)

    @staticmethod
    def assertNone(value):
        assert value is None, value


class JobOperatorTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def run_of(self, eyes, source="host", jobs=1):
        # Each run has a job log of its own.
        folder = tempfile.mkdtemp(dir=self.folder.name)
        return Run(eyes, source, jobs, folder)

    def start_job(self, run, first_tab=None):
        """The machine is ready on the production page; the number is typed
        and the job downloaded (the machine showing `first_tab`'s eye)."""
        self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertIn((hmi_operator.JOB_NUMBER_URI, run.op.number), run.writes)
        self.assertEqual(run.starts(), 0)
        self.assertIsNone(run.value(STATE, "DOWNLOAD_JOB"))
        if first_tab:
            self.assertIsNone(run.value(hmi_operator.TAB_URI, first_tab))
        self.assertEqual(run.starts(), 0)
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertEqual(run.starts(), 1)

    def test_the_job_source_is_chosen_before_the_number_is_typed(self):
        for source, source_id in (("host", "1"), ("file", "0")):
            with self.subTest(source=source):
                run = self.run_of("B", source)
                self.start_job(run)
                self.assertEqual(run.writes[:2], [(hmi_operator.SOURCE_URI, source_id),
                                                  ("amqp://page_prodution_JobNumber_Value", "4711")])

    def test_the_lenses_follow_the_eye_the_machine_shows_and_the_report_what_it_edged(self):
        # (eyes the job asks for, the tab the machine shows after the
        # download, the tabs the operator picks, the last line, the result)
        cases = (
            ("B", None, ["2"], "edged job 4711: right and left", 0),
            ("R", None, [], "edged job 4711: right only", 0),
            # A job of the left eye: the machine shows the left tab itself.
            ("L", "2", [], "edged job 4711: left only", 0),
            # The machine starts a job of both eyes on the left one: the
            # second lens is the right one, not the left one again.
            ("B", "2", ["1"], "edged job 4711: right and left", 0),
            # The machine starts on an eye the job does not ask for: the run
            # says what the machine edged instead of a success.
            ("R", "2", ["1"], "job 4711 not edged as asked: the machine edged right and left, "
                              "the job asks for right only", 5),
        )
        for eyes, first_tab, picked, last, result in cases:
            with self.subTest(eyes=eyes, first_tab=first_tab):
                run = self.run_of(eyes)
                self.start_job(run, first_tab)
                for lens in range(len(picked) + 1):
                    outcome = run.edge_one_lens()
                    if lens < len(picked):
                        self.assertIsNone(outcome)
                        self.assertEqual(run.writes[-1], (hmi_operator.TAB_URI, picked[lens]))
                        self.assertIsNone(run.step())  # the machine's echo, then start
                self.assertEqual(outcome, result)
                self.assertEqual(run.lines[-1], last)
                self.assertEqual(run.starts(), len(picked) + 1)
                self.assertEqual([text for uri, text in run.writes if uri == hmi_operator.TAB_URI], picked)

    def test_the_second_lens_starts_once_the_page_shows_its_eye(self):
        run = self.run_of("B")
        run.echo_tabs = False  # the page has not taken the tab yet
        self.start_job(run)
        self.assertIsNone(run.edge_one_lens())
        self.assertEqual(run.writes[-1], (hmi_operator.TAB_URI, "2"))
        for _ in range(3):
            self.assertIsNone(run.step())
        self.assertEqual(run.starts(), 1)
        self.assertIsNone(run.value(hmi_operator.TAB_URI, "2"))
        self.assertEqual(run.starts(), 2)
        self.assertEqual(run.lines[-1], "job 4711: start pressed for the left lens")

    def test_a_lens_counts_as_edged_only_with_its_line_in_the_job_log(self):
        # (job-log line: None for none, else (job number, recut)), the result, the last line's start)
        cases = (
            (("4711", False), None, "job 4711: right lens edged; left eye selected"),
            # The cycle passed FINISH_PROCESS but the machine logged no lens.
            (None, 5, "job 4711 not edged, the cycle came back to READY without finishing a lens"),
            # A line of another job is not this job's lens.
            (("4712", False), 5, "job 4711 not edged, the cycle came back to READY without finishing a lens"),
            # The machine recut a lens it had edged before.
            (("4711", True), 5, "job 4711 not edged as asked: the machine recut the right lens"),
        )
        for line, result, said in cases:
            with self.subTest(line=line):
                run = self.run_of("B")
                self.start_job(run)
                if line is None:
                    outcome = run.edge_one_lens(logged=False)
                else:
                    outcome = run.edge_one_lens(number=line[0], recut=line[1])
                self.assertEqual(outcome, result)
                self.assertTrue(run.lines[-1].startswith(said), run.lines[-1])

    def test_lines_logged_before_the_start_are_not_the_lens(self):
        # The job log holds this job's lines from an earlier run: only a line
        # the machine writes after start counts.
        run = self.run_of("B")
        run.log_lens("4711")
        run.log_lens("4711")
        self.start_job(run)
        self.assertEqual(run.edge_one_lens(logged=False), 5)
        self.assertIn("without finishing a lens", run.lines[-1])

    def test_the_recut_question_is_declined_and_ends_the_run_with_it(self):
        question = "Currently in Recut mode.\nDO NOT LOAD A FULL LENS BLANK.\nIs this a recut lens?"
        cases = (
            (question, {"YES", "NO"}, "NO"),
            ("Is there a lens currently loaded?", {"YES", "NO"}, "YES"),
            ("Press OK to reset the machine. Press Cancel for Diagnostics.", {"OK", "CANCEL"}, "OK"),
        )
        for text, buttons, word in cases:
            with self.subTest(text=text):
                self.assertEqual(hmi_operator.answer_for(text, buttons), word)
        # Declined, the machine goes back to READY without cutting: no lens
        # is counted, and the question is the reason given on one line.
        run = self.run_of("B")
        self.start_job(run)
        run.op.on_dialog_text(question)
        self.assertIsNone(run.value(STATE, "PREPARE_PROCESS"))
        self.assertEqual(run.value(STATE, "READY"), 5)
        self.assertEqual(run.lines[-1], "job 4711 not edged, the cycle came back to READY without finishing a "
                                        "lens: Currently in Recut mode. DO NOT LOAD A FULL LENS BLANK. "
                                        "Is this a recut lens?")

    def test_the_host_s_other_job_number_is_confirmed_only_for_the_typed_job_under_a_prefix(self):
        def question(typed, sent):
            return "Job %s was asked for, but the host sent job %s.\nEdge job %s?" % (typed, sent, sent)
        cases = (
            (question("2001", "L2001"), "2001", "YES"),
            (question("02001", "L2001"), "02001", "YES"),
            (question("2001", "4712"), "2001", "NO"),
            (question("2001", "L2001X"), "2001", "NO"),
            (question("2001", "L"), "2001", "NO"),
            # Nothing typed (the stand-in only watching): the usual answer.
            (question("2001", "4712"), None, "YES"),
        )
        for text, typed, word in cases:
            with self.subTest(text=text, typed=typed):
                self.assertEqual(hmi_operator.answer_for(text, {"YES", "NO"}, typed), word)

    def test_a_job_the_host_sent_under_its_lab_prefix_is_edged_and_counted_under_that_number(self):
        # Asked for 2001, the host sent the job as L2001: the machine asks,
        # the operator confirms, and the machine logs both lenses as L2001.
        run = self.run_of([("2001", "B")])
        self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertIsNone(run.value(STATE, "DOWNLOAD_JOB"))
        text = "Job 2001 was asked for, but the host sent job L2001.\nEdge job L2001?"
        run.op.on_dialog_text(text)
        self.assertEqual(run.op.answer(text, {"YES", "NO"}), "YES")
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertEqual(run.starts(), 1)
        self.assertIsNone(run.edge_one_lens(number="L2001"))
        self.assertEqual(run.lines[-1], "job L2001 (typed 2001): right lens edged; left eye selected")
        self.assertIsNone(run.step())
        self.assertEqual(run.starts(), 2)
        self.assertEqual(run.edge_one_lens(number="L2001"), 0)
        self.assertEqual(run.lines[-1], "edged job L2001 (typed 2001): right and left")

    def test_a_declined_job_of_the_host_is_reported_refused_without_a_start(self):
        text = "Job 2001 was asked for, but the host sent job 4712.\nEdge job 4712?"
        refused = ("job 2001 refused: the host sent another job, declined, start not pressed (Job 2001 was asked "
                   "for, but the host sent job 4712. Edge job 4712?)")
        # (jobs asked for, the result once back to READY)
        for jobs, result in ((1, 6), (2, None)):
            with self.subTest(jobs=jobs):
                run = self.run_of([("2001", "B"), ("2006", "R")], jobs=jobs)
                self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
                self.assertIsNone(run.value(STATE, "READY"))
                self.assertIsNone(run.value(STATE, "DOWNLOAD_JOB"))
                self.assertEqual(run.op.answer(text, {"YES", "NO"}), "NO")
                # The machine dropped the job and waits ready: start stays unpressed.
                self.assertEqual(run.value(STATE, "READY"), result)
                self.assertEqual(run.starts(), 0)
                self.assertIn(refused, run.lines)
                if result is not None:
                    self.assertEqual(run.lines[-1], "job 2001 declined at the job-number question: "
                                                    "not every job asked for was edged")
                    continue
                self.assertEqual(run.lines[-1], refused)
                # The next job is typed and edged; the run's end tells the declined one.
                self.assertIsNone(run.step())
                self.assertEqual(run.writes[-1], (hmi_operator.JOB_NUMBER_URI, "2006"))
                self.assertIsNone(run.download())
                self.assertEqual(run.starts(), 1)
                self.assertEqual(run.edge_one_lens(), 6)
                self.assertIn("edged job 2006: right only", run.lines)

    def test_several_jobs_are_taken_in_turn(self):
        run = self.run_of([("2001", "B"), ("2006", "R")], jobs=3)
        expected = [("2001", 2), ("2006", 1), ("2001", 2)]
        for index, (number, lenses) in enumerate(expected):
            with self.subTest(job=number):
                self.assertEqual(run.op.number, number)
                if index == 0:
                    self.start_job(run)
                else:
                    self.assertIsNone(run.step())  # the number typed
                    # The page comes back to the right eye for a new job.
                    self.assertIsNone(run.download("1" if run.op.tab != "1" else None))
                for lens in range(lenses):
                    result = run.edge_one_lens()
                    if lens + 1 < lenses:
                        self.assertIsNone(result)
                        self.assertIsNone(run.step())  # the second start
        self.assertEqual(result, 0)
        typed = [text for uri, text in run.writes if uri == "amqp://page_prodution_JobNumber_Value"]
        self.assertEqual(typed, ["2001", "2006", "2001"])
        self.assertEqual(run.lines[-1], "edged job 2001: right and left")

    def test_only_the_machines_download_starts_the_typed_job(self):
        # After a job the page still publishes that job's lens values (its
        # last duration) for a moment, and then the typed job's: neither
        # starts it (a start on the old ones would recut the previous job).
        # The number is typed as soon as the machine is ready; start follows
        # the machine's return to READY from the job's download.
        run = self.run_of("B")
        run.tick = 0.1
        self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertEqual(run.writes[-1], (hmi_operator.JOB_NUMBER_URI, "4711"))
        for lens_value in ("amqp://page_production_right_eye_lens_group2_LastJobDuration_Value",
                           "amqp://page_production_right_eye_lens_group1_Model_Value",
                           "amqp://page_production_left_eye_lens_Thickness_Value"):
            self.assertIsNone(run.value(lens_value, "3:33"))
        for _ in range(30):
            self.assertIsNone(run.step())
        self.assertEqual(run.starts(), 0)
        self.assertIsNone(run.value(STATE, "DOWNLOAD_JOB"))
        self.assertIsNone(run.value("amqp://page_production_right_eye_lens_Thickness_Value", "1.5"))
        self.assertEqual(run.starts(), 0)
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertEqual(run.writes[-1], START)
        self.assertEqual(run.starts(), 1)

    def test_a_download_counts_as_done_only_without_a_refusal(self):
        refusal = ("The host sent the trace in format 6, which this machine does not read: "
                   "send it in format 1, 2, 3 or 4.")
        drill = ("The Drill Records for this job were not all Valid, would you like to continue "
                 "with the invalid feature(s) disabled?")
        cases = (
            # The machine refused the job: no start, the run ends naming why.
            ([(refusal, {"OK"})], 5, "job 4711 not downloaded: " + refusal),
            # A question on the way is no refusal: the job is started.
            ([(drill, {"YES", "NO"})], None, "job 4711 downloaded; start pressed for the right lens"),
            ([], None, "job 4711 downloaded; start pressed for the right lens"),
        )
        for dialogs, result, line in cases:
            with self.subTest(dialogs=str(dialogs)):
                run = self.run_of("B")
                self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
                self.assertIsNone(run.value(STATE, "READY"))
                self.assertIsNone(run.value(STATE, "DOWNLOAD_JOB"))
                for text, buttons in dialogs:
                    run.op.answer(text, buttons)
                self.assertEqual(run.value(STATE, "READY"), result)
                self.assertEqual(run.lines[-1], line)
                self.assertEqual(run.starts(), 0 if result else 1)

    def test_a_lens_not_finished_ends_the_run_with_the_last_dialog(self):
        run = self.run_of("B")
        self.start_job(run)
        run.op.on_dialog_text("A safety bevel needs an angled tool.")
        for state in ("PREPARE_PROCESS", "WAIT_FOR_RESET", "RESET"):
            self.assertIsNone(run.value(STATE, state))
        self.assertEqual(run.value(STATE, "READY"), 5)
        self.assertIn("A safety bevel needs an angled tool.", run.lines[-1])

    def test_a_job_without_material_counts_as_done_only_when_refused_for_its_material(self):
        refusal = ("The job gives no lens material (no LMATID or LMATTYPE): "
                   "choose the lens material before edging.")
        cases = (
            # The frame-library job refused for its material: the next job follows.
            (True, refusal, None),
            # The same, with the reset's progress messages after the refusal.
            (True, [refusal, "Press OK to reset the machine.", "Moving to load position...",
                    "Opening Operator Door..."], None),
            # Refused for something else: the run stops with that reason.
            (True, "A safety bevel needs an angled tool.", 5),
            # A job that should be edged is never excused by a material refusal.
            (False, refusal, 5),
        )
        for expected_refusal, dialog, result in cases:
            with self.subTest(expected_refusal=expected_refusal, dialog=str(dialog)):
                run = self.run_of([("2005", "B", expected_refusal), ("2006", "R")], jobs=2)
                self.start_job(run)
                texts = dialog if isinstance(dialog, list) else [dialog]
                for text in texts:
                    run.op.on_dialog_text(text)
                for state in ("PREPARE_PROCESS", "WAIT_FOR_RESET", "RESET"):
                    self.assertIsNone(run.value(STATE, state))
                self.assertEqual(run.value(STATE, "READY"), result)
                self.assertIn(texts[0], run.lines[-1])
                if result is not None:
                    continue
                self.assertEqual(run.lines[-1], "job 2005 refused as expected: " + refusal)
                # The next job is typed and edged; the run ends after it.
                self.assertIsNone(run.step())
                self.assertEqual(run.writes[-1], ("amqp://page_prodution_JobNumber_Value", "2006"))
                self.assertIsNone(run.download())
                self.assertEqual(run.edge_one_lens(), 0)
                self.assertEqual(run.lines[-1], "edged job 2006: right only")

    def test_a_job_file_without_lens_material_is_known_as_one(self):
        cases = (
            ("JOB=2005\nDO=B\nLIND=1.5;1.5\n", True),
            ("JOB=2005\nLMATID=?;?\n", True),
            ("JOB=2001\nLMATTYPE=1;1\n", False),
            ("JOB=2001\nLMATID=70\n", False),
        )
        with tempfile.TemporaryDirectory() as folder:
            for text, lacks in cases:
                with self.subTest(text=text):
                    path = os.path.join(folder, "lab.dcs")
                    with open(path, "w", encoding="latin-1") as f:
                        f.write(text)
                    self.assertEqual(hmi_operator.lacks_material(path), lacks)
        # The lab corpus's frame-library job is the one meant to be refused.
        corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "jobs", "lab")
        refused = sorted(name for name in os.listdir(corpus)
                         if hmi_operator.lacks_material(os.path.join(corpus, name)))
        self.assertEqual(refused, ["2005-frame-library-no-material.dcs"])

    def test_the_job_file_gives_the_number_and_the_eyes(self):
        # Without DO the job asks for the eyes it carries a trace of, as the
        # machine takes it; with neither, both.
        cases = (
            ("REQ=FIL\r\nJOB=8802\r\nDO=L\r\nLMATID=70\r\n", "lab.dcs", ("8802", "L")),
            ("STATUS=0\n", "1001.job", ("1001", "B")),
            ("JOB=8803\r\nTRCFMT=1;400;E;L;F\r\nR=2500\r\n", "lab.dcs", ("8803", "L")),
            ("JOB=8804\r\nTRCFMT=1;400;E;R;F\r\nR=2500\r\n", "lab.dcs", ("8804", "R")),
            ("JOB=8805\r\nTRCFMT=1;400;E;R;F\r\nR=2500\r\nTRCFMT=1;400;E;L;F\r\nR=2500\r\n", "lab.dcs",
             ("8805", "B")),
            # DO decides over the traces.
            ("JOB=8806\r\nDO=R\r\nTRCFMT=1;400;E;L;F\r\n", "lab.dcs", ("8806", "R")),
        )
        with tempfile.TemporaryDirectory() as folder:
            for text, name, expected in cases:
                with self.subTest(text=text):
                    path = os.path.join(folder, name)
                    with open(path, "w", encoding="latin-1", newline="") as f:
                        f.write(text)
                    self.assertEqual(hmi_operator.job_of_file(path), expected)
                    os.remove(path)

    def test_the_job_log_gives_the_lenses_of_a_job_since_its_mark(self):
        path = os.path.join(self.folder.name, "job.csv")
        log = hmi_operator.JobLog(path)
        log.mark()  # no log yet
        self.assertEqual(log.lenses("4711"), [])
        with open(path, "w", encoding="latin-1") as f:
            f.write(JOB_LOG_HEADER)
            f.write("12/16/2026 10:00:00.000, 3:21, 4711, N, Poly, N, Y, N, N, N, N, N, N, N, N, \n")
            # A job number holding the separator is quoted.
            f.write('12/16/2026 10:04:00.000, 3:21, "47,11", N, Poly, N, Y, N, N, N, N, N, N, N, N, \n')
        self.assertEqual(log.lenses("4711"), [False])
        self.assertEqual(log.lenses("47,11"), [False])
        log.mark()
        with open(path, "a", encoding="latin-1") as f:
            f.write("12/16/2026 10:08:00.000, 3:30, 4711, Y, Poly, N, Y, N, N, N, N, N, N, N, N, \n")
        self.assertEqual(log.lenses("4711"), [True])
        # A log started anew (shorter than the mark) is read from its start.
        with open(path, "w", encoding="latin-1") as f:
            f.write(JOB_LOG_HEADER)
            f.write("12/16/2026 10:12:00.000, 3:21, 4711, N, Poly, N, Y, N, N, N, N, N, N, N, N, \n")
        self.assertEqual(log.lenses("4711"), [False])


if __name__ == "__main__":
    unittest.main()
