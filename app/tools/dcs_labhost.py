#!/usr/bin/python3
"""A scripted laboratory host for the edger's DCS link over TCP, for run.sh
and the tests: listens on a port, answers the initialisation exchange
(REQ=INI) and job requests with the jobs of its job files, frames every
packet with its CRC record and waits for the edger's ACK (a NAK sends the
packet again, up to three times); a packet from the edger with a wrong CRC is
answered with a NAK.

The jobs are DCS job files (records one a line, as a lab's host keeps them):
each is served under its JOB record's number. A job asked for that the host
does not have is answered with STATUS=7.

Prints "lab host listening on 127.0.0.1:<port>" once it accepts connections,
then one line per request it answers."""
import argparse
import binascii
import os
import socket
import sys
import threading

FS, GS, RS, ACK, NAK = b"\x1c", b"\x1d", b"\x1e", b"\x06", b"\x15"
EOL = "\r\n"
# Bounds on what the host takes from a peer.
MAX_PACKET = 1 << 20
READ_TIMEOUT = 30.0
RETRIES = 3


def crc_of(text):
    """The DCS CRC of a packet's record text: CRC-16/CCITT from 0 over the
    text and the RS byte behind it."""
    return binascii.crc_hqx(text.encode("latin-1") + RS, 0)


def frame(records):
    text = "".join(r + EOL for r in records if r)
    return FS + text.encode("latin-1") + RS + ("CRC=%d%s" % (crc_of(text), EOL)).encode("latin-1") + GS


def unframe(packet):
    """The records of a framed packet and whether its CRC is right."""
    body = packet[1:-1].decode("latin-1")
    text, sep, crc_part = body.partition("\x1e")
    records = [line for line in text.split(EOL) if line]
    if not sep:
        return records, False
    crc_line = crc_part.strip()
    if not crc_line.startswith("CRC="):
        return records, False
    try:
        return records, int(crc_line[4:]) == crc_of(text)
    except ValueError:
        return records, False


def load_jobs(paths):
    """JOB number -> its records (REQ and CRC records left out)."""
    jobs = {}
    for path in paths:
        files = [os.path.join(path, f) for f in sorted(os.listdir(path))] if os.path.isdir(path) else [path]
        for name in files:
            if not os.path.isfile(name):
                continue
            with open(name, encoding="latin-1") as f:
                records = [line.rstrip("\r\n") for line in f]
            records = [r for r in records if r and not r.startswith(("REQ=", "CRC="))]
            number = next((r[4:] for r in records if r.startswith("JOB=")), None)
            if number:
                jobs[number] = records
    return jobs


class Peer:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""
        sock.settimeout(READ_TIMEOUT)

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError("the edger closed the line")
        self.pending += data
        if len(self.pending) > MAX_PACKET:
            raise ValueError("more than %d bytes without a whole packet" % MAX_PACKET)

    def read_packet(self):
        while True:
            start = self.pending.find(FS)
            if start >= 0:
                end = self.pending.find(GS, start)
                if end >= 0:
                    packet = self.pending[start:end + 1]
                    self.pending = self.pending[end + 1:]
                    return packet
            elif self.pending:
                self.pending = b""  # bytes outside a packet
            self.fill()

    def read_byte(self):
        while not self.pending:
            self.fill()
        byte, self.pending = self.pending[:1], self.pending[1:]
        return byte

    def receive(self):
        """The next packet with a right CRC, ACKed; a wrong one gets a NAK."""
        while True:
            records, sound = unframe(self.read_packet())
            self.sock.sendall(ACK if sound else NAK)
            if sound:
                return records

    def send(self, records):
        for _ in range(RETRIES):
            self.sock.sendall(frame(records))
            if self.read_byte() == ACK:
                return True
        return False


class LabHost:
    def __init__(self, jobs, say=print, definition=17, trace_format="TRCFMT=1;400;E;B"):
        self.jobs = jobs
        self.say = say
        self.definition = definition
        self.trace_format = trace_format
        self.server = None
        self.served = []

    def listen(self, port=0):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(4)
        return self.server.getsockname()[1]

    def serve_forever(self):
        while True:
            try:
                sock, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.session, args=(sock,), daemon=True).start()

    def close(self):
        if self.server is not None:
            self.server.close()

    def session(self, sock):
        peer = Peer(sock)
        try:
            while True:
                records = peer.receive()
                self.answer(peer, records)
        except (EOFError, OSError, ValueError) as e:
            if not isinstance(e, EOFError):
                self.say("lab host: session ended: %s" % e)
        finally:
            sock.close()

    def answer(self, peer, records):
        fields = dict(r.split("=", 1) for r in records if "=" in r)
        request = fields.get("REQ", "")
        if request == "INI":
            # The host's first answer, the edger's identity, then the
            # definitions: the request number for jobs and the trace format.
            peer.send(["ANS=INI", "STATUS=0"])
            peer.receive()
            peer.send(["ANS=INI", "STATUS=0", "DEF=FIRSTREQ;%d" % self.definition, self.trace_format])
            self.say("lab host: initialisation answered")
            return
        number = fields.get("JOB", "")
        if not number:
            peer.send(["ANS=%s" % request, "STATUS=5"])
            return
        job = self.jobs.get(number)
        if job is None:
            peer.send(["JOB=%s" % number, "STATUS=7"])
            self.say("lab host: job %s asked for; not known here" % number)
            return
        sent = peer.send(job)
        self.served.append(number)
        self.say("lab host: job %s sent (%d records)%s" % (number, len(job), "" if sent else ", never acknowledged"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0, help="the port to listen on (0: a free one)")
    p.add_argument("--port-file", default="", help="a file to write the port into once listening")
    p.add_argument("jobs", nargs="+", help="DCS job files, or folders of them")
    args = p.parse_args()
    jobs = load_jobs(args.jobs)
    host = LabHost(jobs, say=lambda text: print(text, flush=True))
    port = host.listen(args.port)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)
    print("lab host listening on 127.0.0.1:%d with jobs %s" % (port, " ".join(sorted(jobs))), flush=True)
    host.serve_forever()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
