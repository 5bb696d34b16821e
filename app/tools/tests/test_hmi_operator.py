"""The operator stand-in's work on the production page, driven with the
values the application would publish: the job source it chooses, and the
lenses it edges for a job of one or two eyes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import hmi_operator  # noqa: E402

STATE = hmi_operator.CYCLE_STATE_URIS[0]


class Run:
    def __init__(self, eyes, source, jobs=1):
        self.writes = []
        self.lines = []
        self.now = 0.0
        self.tick = 2.0
        queue = [("4711", eyes)] if isinstance(eyes, str) else eyes
        self.op = hmi_operator.JobOperator(lambda uri, text: self.writes.append((uri, text)), self.lines.append,
                                           queue, jobs, source)

    def value(self, uri, text):
        self.op.on_value(uri, text)
        return self.step()

    def step(self):
        self.now += self.tick
        return self.op.operate(self.now)

    def edge_one_lens(self):
        """The cycle runs a lens from start to READY; the result of the last step."""
        for state in ("PREPARE_PROCESS", "SELECT_NEXT_PHASE", "FINISH_PROCESS"):
            self.assertNone(self.value(STATE, state))
        return self.value(STATE, "READY")

    @staticmethod
    def assertNone(value):
        assert value is None, value


class JobOperatorTest(unittest.TestCase):
    def start_job(self, run, lens_uri):
        self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
        self.assertIsNone(run.value(STATE, "READY"))
        # Nothing is started before the job's data shows.
        self.assertIsNone(run.step())
        self.assertNotIn(("amqp://system_Command_Value", "CYCLE_START"), run.writes)
        self.assertIsNone(run.value(lens_uri, "1.5"))
        self.assertIn(("amqp://system_Command_Value", "CYCLE_START"), run.writes)

    def test_the_job_source_is_chosen_before_the_number_is_typed(self):
        for source, source_id in (("host", "1"), ("file", "0")):
            with self.subTest(source=source):
                run = Run("B", source)
                self.start_job(run, "amqp://page_production_right_eye_lens_Thickness_Value")
                self.assertEqual(run.writes[:2], [(hmi_operator.SOURCE_URI, source_id),
                                                  ("amqp://page_prodution_JobNumber_Value", "4711")])

    def test_jobs_of_one_or_two_eyes_end_after_their_lenses(self):
        cases = (
            ("B", "amqp://page_production_right_eye_lens_Thickness_Value", 2, "edged job 4711: right and left"),
            ("R", "amqp://page_production_right_eye_lens_Thickness_Value", 1, "edged job 4711: right only"),
            # A job without a right lens shows only its left lens.
            ("L", "amqp://page_production_left_eye_lens_Thickness_Value", 1, "edged job 4711: left only"),
        )
        for eyes, lens_uri, lenses, last in cases:
            with self.subTest(eyes=eyes):
                run = Run(eyes, "host")
                self.start_job(run, lens_uri)
                for lens in range(lenses):
                    result = run.edge_one_lens()
                    if lens + 1 < lenses:
                        self.assertIsNone(result)
                        self.assertIn(("amqp://page_production_selectedTab_Value", "2"), run.writes)
                        self.assertIsNone(run.step())  # the second start
                self.assertEqual(result, 0)
                self.assertEqual(run.lines[-1], last)
                self.assertEqual(run.writes.count(("amqp://system_Command_Value", "CYCLE_START")), lenses)

    def test_several_jobs_are_taken_in_turn(self):
        run = Run([("2001", "B"), ("2006", "R")], "host", jobs=3)
        expected = [("2001", 2), ("2006", 1), ("2001", 2)]
        for index, (number, lenses) in enumerate(expected):
            with self.subTest(job=number):
                self.assertEqual(run.op.number, number)
                if index == 0:
                    self.start_job(run, "amqp://page_production_right_eye_lens_Thickness_Value")
                else:
                    self.assertIsNone(run.step())  # the number typed
                    self.assertIsNone(run.value("amqp://page_production_right_eye_lens_Diameter_Value", "70"))
                for lens in range(lenses):
                    result = run.edge_one_lens()
                    if lens + 1 < lenses:
                        self.assertIsNone(result)
                        self.assertIsNone(run.step())  # the second start
        self.assertEqual(result, 0)
        typed = [text for uri, text in run.writes if uri == "amqp://page_prodution_JobNumber_Value"]
        self.assertEqual(typed, ["2001", "2006", "2001"])
        self.assertEqual(run.lines[-1], "edged job 2001: right and left")

    def test_the_previous_jobs_values_do_not_start_the_typed_job(self):
        # After a job the page still publishes that job's lens values (its
        # last duration) for a moment: the number is typed once the machine
        # has been READY a while, and only values after that start the job
        # (a start on the old ones would recut the previous job).
        lens = "amqp://page_production_right_eye_lens_group2_LastJobDuration_Value"
        run = Run("B", "host")
        run.tick = 0.5
        self.assertIsNone(run.value("amqp://system_CurrentPage_Value", "production"))
        self.assertIsNone(run.value(STATE, "READY"))
        self.assertIsNone(run.value(lens, "3:33"))
        self.assertEqual(run.writes, [])
        while not run.writes:
            self.assertIsNone(run.step())
        self.assertGreaterEqual(run.now, hmi_operator.SETTLE_SECONDS)
        self.assertEqual(run.writes[-1], (hmi_operator.JOB_NUMBER_URI, "4711"))
        self.assertIsNone(run.step())
        self.assertNotIn(("amqp://system_Command_Value", "CYCLE_START"), run.writes)
        self.assertIsNone(run.value("amqp://page_production_right_eye_lens_group1_Model_Value", "NOVA"))
        self.assertEqual(run.writes[-1], ("amqp://system_Command_Value", "CYCLE_START"))

    def test_a_lens_not_finished_ends_the_run_with_the_last_dialog(self):
        run = Run("B", "host")
        self.start_job(run, "amqp://page_production_right_eye_lens_Thickness_Value")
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
                run = Run([("2005", "B", expected_refusal), ("2006", "R")], "host", jobs=2)
                self.start_job(run, "amqp://page_production_right_eye_lens_Thickness_Value")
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
                self.assertIsNone(run.value("amqp://page_production_right_eye_lens_Diameter_Value", "70"))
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
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "lab.dcs")
            with open(path, "w", encoding="latin-1") as f:
                f.write("REQ=FIL\r\nJOB=8802\r\nDO=L\r\nLMATID=70\r\n")
            self.assertEqual(hmi_operator.job_of_file(path), ("8802", "L"))
            plain = os.path.join(folder, "1001.job")
            with open(plain, "w", encoding="latin-1") as f:
                f.write("STATUS=0\n")
            self.assertEqual(hmi_operator.job_of_file(plain), ("1001", "B"))


if __name__ == "__main__":
    unittest.main()
