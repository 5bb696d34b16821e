"""The scripted lab host's side of the DCS link, as the edger meets it over
TCP: the initialisation exchange, job requests, the CRC both ways and the
ACK/NAK rules, and the corpus of lab jobs it serves."""
import os
import socket
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import dcs_labhost as lab  # noqa: E402

CORPUS = os.path.join(HERE, "..", "..", "jobs", "lab")


class Edger:
    """The edger's end of the line, as a test plays it."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.peer = lab.Peer(self.sock)

    def send(self, records, crc_fix=0):
        framed = lab.frame(records)
        if crc_fix:
            text = "".join(r + lab.EOL for r in records)
            framed = (lab.FS + text.encode() + lab.RS + ("CRC=%d\r\n" % (lab.crc_of(text) + crc_fix)).encode() +
                      lab.GS)
        self.sock.sendall(framed)
        return self.peer.read_byte()

    def receive(self, answer=lab.ACK):
        records, sound = lab.unframe(self.peer.read_packet())
        self.sock.sendall(answer)
        return records, sound

    def close(self):
        self.sock.close()


class LabHostTest(unittest.TestCase):
    def setUp(self):
        self.lines = []
        jobs = {"4711": ["JOB=4711", "STATUS=0", "DO=R", "LMATID=2"]}
        self.host = lab.LabHost(jobs, say=self.lines.append)
        port = self.host.listen(0)
        threading.Thread(target=self.host.serve_forever, daemon=True).start()
        self.edger = Edger(port)

    def tearDown(self):
        self.edger.close()
        self.host.close()

    def test_the_crc_is_the_edgers(self):
        # Values the edger's own packet code gives for these texts.
        self.assertEqual(lab.crc_of(""), 62463)
        self.assertEqual(lab.crc_of("A=1\r\n"), 1564)
        self.assertEqual(lab.crc_of("JOB=12345\r\nDO=B\r\nFCRV=4.25;4.50\r\nLNAM=ABC\r\n"), 25254)
        self.assertEqual(lab.frame([]), b"\x1c\x1eCRC=62463\r\n\x1d")

    def test_initialisation_then_a_job(self):
        self.assertEqual(self.edger.send(["REQ=INI"]), lab.ACK)
        self.assertEqual(self.edger.receive(), (["ANS=INI", "STATUS=0"], True))
        self.assertEqual(self.edger.send(["ANS=INI", "DEV=EDG", "VEN=ZRV"]), lab.ACK)
        self.assertEqual(self.edger.receive(),
                         (["ANS=INI", "STATUS=0", "DEF=FIRSTREQ;17", "TRCFMT=1;400;E;B"], True))
        self.assertEqual(self.edger.send(["REQ=17", "JOB=4711"]), lab.ACK)
        self.assertEqual(self.edger.receive(), (["JOB=4711", "STATUS=0", "DO=R", "LMATID=2"], True))

    def test_a_nak_sends_the_packet_again_and_a_wrong_crc_gets_one(self):
        self.assertEqual(self.edger.send(["REQ=17", "JOB=4711"], crc_fix=1), lab.NAK)
        self.assertEqual(self.edger.send(["REQ=17", "JOB=4711"]), lab.ACK)
        first = self.edger.receive(lab.NAK)
        self.assertEqual(self.edger.receive(), first)
        self.assertEqual(first[0][0], "JOB=4711")

    def test_an_unknown_job_is_answered_with_its_status(self):
        self.assertEqual(self.edger.send(["REQ=17", "JOB=999"]), lab.ACK)
        self.assertEqual(self.edger.receive(), (["JOB=999", "STATUS=7"], True))


class CorpusTest(unittest.TestCase):
    """The lab jobs run.sh and the tests edge: each is served whole, under its
    own number, with what its kind of job needs."""

    def test_the_corpus_holds_each_kind_of_job(self):
        jobs = lab.load_jobs([CORPUS])
        fields = {n: dict(r.split("=", 1) for r in records if "=" in r and not r.startswith("R="))
                  for n, records in jobs.items()}
        self.assertGreaterEqual(len(jobs), 6, sorted(jobs))
        kinds = {
            "2001": {"ETYP": "1", "FTYP": "2", "POLISH": "1"},  # metal frame, bevel
            "2002": {"ETYP": "3", "FTYP": "3", "POLISH": "1"},  # grooved plastic frame
            "2003": {"ETYP": "2", "FTYP": "3"},                 # rimless, drilled
            "2004": {"ETYP": "1", "FTYP": "1", "_SHLFH": "1.5;1.5"},  # plastic frame, step
            "2005": {},                                         # from the frame library
            "2006": {"DO": "R"},                                # one eye
        }
        for number, wanted in kinds.items():
            with self.subTest(job=number):
                self.assertIn(number, fields)
                for key, value in wanted.items():
                    self.assertEqual(fields[number].get(key), value)
                self.assertEqual(fields[number]["STATUS"], "0")
        self.assertNotEqual(fields["2001"].get("PINB", "0;0"), "0;0")
        self.assertNotEqual(fields["2001"].get("FPINB", "0;0"), "0;0")
        drills = [r for r in jobs["2003"] if r.startswith("DRILLE=")]
        self.assertEqual(len(drills), 2 * 5)  # four holes and a slot on each lens
        self.assertNotIn("LMATID", fields["2005"])
        self.assertNotIn("LMATTYPE", fields["2005"])
        # Every traced job has its 400 radii per traced eye.
        for number, records in jobs.items():
            with self.subTest(job=number):
                radii = sum(len(r[2:].split(";")) for r in records if r.startswith("R="))
                eyes = sum(1 for r in records if r.startswith("TRCFMT="))
                self.assertEqual(radii, 400 * eyes)

    def test_each_left_trace_is_the_right_one_mirrored_left_to_right(self):
        # A lab traces one frame: its left eye is the right one seen in a
        # mirror held at the nose, so the radius at angle a on the left is
        # the right one's at 180 - a (not at -a, which turns it upside down).
        for number, records in lab.load_jobs([CORPUS]).items():
            traces, side = {}, None
            for r in records:
                if r.startswith("TRCFMT="):
                    fields = r[7:].split(";")
                    side = fields[3]
                    traces[side] = {"spacing": fields[2], "radii": []}
                elif r.startswith("R=") and side:
                    traces[side]["radii"] += [int(v) for v in r[2:].split(";")]
                else:
                    side = None
            if not {"R", "L"} <= set(traces):
                continue
            with self.subTest(job=number):
                right, left = traces["R"]["radii"], traces["L"]["radii"]
                self.assertEqual((traces["R"]["spacing"], traces["L"]["spacing"]), ("E", "E"))
                n = len(right)
                self.assertEqual(len(left), n)
                self.assertEqual(n % 2, 0)  # 180 degrees falls on a point
                self.assertEqual(left, [right[(n // 2 - i) % n] for i in range(n)])


if __name__ == "__main__":
    unittest.main()
