"""Fault injection selected by the scenario."""

import base64
import http.client
import socket
import xml.etree.ElementTree as ET

from emulator.wire import CompressedDataError, decompress_if_marked

from .support import Client, ServerCase, task


class Faults(ServerCase):
    with_reference = True
    scenario = {"faults": [
        {"method": "job_process", "component": "TEST", "action": "echo", "attrs": {"size": "1"}, "fault": "drop"},
        {"component": "TEST", "action": "echo", "attrs": {"size": "2"}, "fault": "http500", "count": 1},
        {"component": "TEST", "action": "echo", "attrs": {"size": "3"}, "fault": "bad_gzip"},
        {"component": "TEST", "action": "echo", "attrs": {"size": "4"}, "fault": "stall", "stall_ms": 600000},
        {"method": "job_get_status", "fault": "http500", "skip": 1, "count": 1, "reason": "Busy"},
        {"fault": "wrong_part_size", "file_name": "Corvane"},
        {"fault": "hostile_names", "count": 1},
        {"fault": "endless", "file_name": "Vestril.bat"},
        {"fault": "oversize", "file_name": "Data\\Big\\Exact200000.bin", "delta": 5},
    ]}

    def setUp(self):
        super().setUp()
        self.client.login()

    def echo(self, size):
        return self.client.request("job_process", {"task": task("TEST", action="echo", size=size)})

    def test_dropped_connection(self):
        with self.assertRaises((http.client.IncompleteRead, ConnectionError)):
            self.echo(1)

    def test_http_500_once(self):
        self.assertEqual(self.echo(2)[:2], (500, "Internal Server Error"))
        self.assertEqual(self.echo(2)[0], 200)

    def test_damaged_gzip_body(self):
        status, _, body = self.echo(3)
        self.assertTrue(body.startswith(b"gzipv2"))
        with self.assertRaises(CompressedDataError):
            decompress_if_marked(body)

    def test_stall(self):
        slow = Client(self.server.port)
        self.addCleanup(slow.close)
        slow.session = self.client.session
        slow.conn.timeout = 1
        with self.assertRaises((socket.timeout, TimeoutError)):
            slow.request("job_process", {"task": task("TEST", action="echo", size=4)})
        self.assertEqual(self.echo(5)[0], 200, "other requests go on meanwhile")

    def test_status_fault_after_skip(self):
        job = int(self.client.process(task("TEST", action="run", duration_ms=600000, timeout=0)).split(":")[1])
        self.assertEqual([self.client.text("job_get_status", job_id=job)[:2] for _ in range(3)],
                         [(200, "OK"), (500, "Busy"), (200, "OK")])

    def test_wrong_part_size(self):
        root = ET.fromstring(self.client.process(task("CLIENTUPDATE", action="get_file", file_name="corvane",
                                                      max_size=100000, offset=0)))
        self.assertEqual(int(root.get("part_size")), len(base64.b64decode(root.findtext("FILE"))) + 1)

    def test_hostile_names_in_compare_files(self):
        request = task("CLIENTUPDATE", '<FILE/><RESOURCE><RESOURCE NAME="INI"/></RESOURCE>', action="compare_files")
        names = [f.get("NAME") for f in self.client.xml(request).iter("FILE")]
        self.assertIn("..\\..\\x", names)
        self.assertIn("C:\\Windows\\evil.dll", names)
        names = [f.get("NAME") for f in self.client.xml(request).iter("FILE")]
        self.assertEqual(names, ["\\Local.INI", "\\Tav2Clnt.ini"], "count 1: the next answer is clean")

    def get_file(self, name, max_size, offset=0):
        root = ET.fromstring(self.client.process(task("CLIENTUPDATE", action="get_file", file_name=name,
                                                      max_size=max_size, offset=offset)))
        return root, base64.b64decode(root.findtext("FILE") or "")

    def test_endless_answers_never_finish(self):
        for offset in (0, 10, 10**9):
            root, data = self.get_file("Vestril.bat", 100000, offset)
            self.assertEqual((data, root.get("part_size"), root.get("finished")), (b"", "0", "0"))

    def test_oversize_chunk(self):
        root, data = self.get_file("Data\\Big\\Exact200000.bin", 100000)
        self.assertEqual((len(data), root.get("part_size")), (100005, "100005"))
