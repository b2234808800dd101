"""CLIENTUPDATE over a generated reference folder."""

import base64
import datetime
import os
import xml.etree.ElementTree as ET
import zlib

from .support import ServerCase, error_document, task

REQUIRED = ["UPDATER", "CLIENT", "DATA"]


def decode_line_breaks(value: str) -> str:
    """The client's decoding with the CRLF flag set."""
    return value.replace("&#13;", "").replace("&#10;", "\r\n")


class ClientUpdate(ServerCase):
    with_reference = True
    scenario = {"clientupdate": {"update_type_default": 4, "share_folder": "\\\\srv\\client",
                                 "pathes_list": "\\\\a\\c; \\\\b\\c", "update_server_ini": "[SERVER]\r\nServerMode=HTTP",
                                 "updater_params_ini": "[HTTP]\r\nURL=http://127.0.0.1:1/ <&>"}}

    def setUp(self):
        super().setUp()
        self.client.login()

    def files(self):
        out = {}
        for folder, _, names in os.walk(self.root):
            for name in names:
                full = os.path.join(folder, name)
                out[os.path.relpath(full, self.root).replace(os.sep, "\\")] = full
        return out

    def entry(self, name, full, size=None, crc=None):
        with open(full, "rb") as f:
            data = f.read()
        when = datetime.datetime.fromtimestamp(os.path.getmtime(full)).strftime("%Y-%m-%dT%H:%M:%S.000")
        return (f'<FILE NAME="{name}" SIZE="{len(data) if size is None else size}" TIME="{when}" '
                f'CRC="{zlib.crc32(data) if crc is None else crc}"/>')

    def compare(self, entries, resources=REQUIRED):
        inner = ("<FILE>" + "".join(entries) + "</FILE><RESOURCE>"
                 + "".join(f'<RESOURCE NAME="{r}"/>' for r in resources) + "</RESOURCE>")
        root = self.client.xml(task("CLIENTUPDATE", inner, action="compare_files"))
        return [(f.get("action"), f.get("NAME"), f.get("CRC")) for f in root.iter("FILE")]

    def test_copies_carry_their_size(self):
        files = self.files()
        inner = '<FILE/><RESOURCE><RESOURCE NAME="DATA"/></RESOURCE>'
        copies = list(self.client.xml(task("CLIENTUPDATE", inner, action="compare_files")).iter("FILE"))
        self.assertTrue(copies)
        for f in copies:
            self.assertEqual(f.get("SIZE"), str(os.path.getsize(files[f.get("NAME")[1:]])), f.get("NAME"))

    def expected_names(self):
        return sorted(name for name in self.files() if name != "ReadMe.txt"
                      and not name.lower().endswith(".ini") and not name.startswith("Docs\\"))

    def test_resource_description(self):
        root = self.client.xml(task("CLIENTUPDATE", action="get_resource_description"))
        description = decode_line_breaks(root.attrib["client_resource_description"])
        self.assertIn("\r\n", description)
        resources = ET.fromstring(description).find("RESOURCE")
        self.assertEqual([r.get("NAME") for r in resources if r.get("REQUIRED") == "1"], REQUIRED)
        self.assertEqual(root.attrib["client_update_type_default"], "4")
        self.assertEqual(root.attrib["client_share_folder"], "\\\\srv\\client")
        self.assertEqual(root.attrib["client_pathes_list"], "\\\\a\\c; \\\\b\\c")
        self.assertEqual(root.attrib["update_server_ini"], "[SERVER]\r\nServerMode=HTTP")
        params = ET.fromstring(root.findtext("client_updater_params"))
        self.assertEqual(params.findtext("ini"), "[HTTP]\r\nURL=http://127.0.0.1:1/ <&>")

    def test_empty_client_gets_every_file_of_its_resources(self):
        files = self.files()
        self.assertGreaterEqual(len(files), 300)
        answer = self.compare([])
        self.assertEqual(sorted(n[1:] for _, n, _ in answer), self.expected_names())
        for action, name, crc in answer:
            self.assertEqual(action, "copy")
            self.assertTrue(name.startswith("\\"))
            with open(files[name[1:]], "rb") as f:
                self.assertEqual(crc, str(zlib.crc32(f.read())))
        optional = self.compare([], ["ini", "Docs"])
        self.assertEqual(sorted(n for _, n, _ in optional),
                         ["\\Docs\\Release Notes.TXT", "\\Docs\\Руководство пользователя.pdf",
                          "\\Local.INI", "\\Tav2Clnt.ini"])

    def test_up_to_date_client_gets_nothing(self):
        files = self.files()
        entries = [self.entry(name, files[name]) for name in self.expected_names()]
        self.assertEqual(self.compare(entries), [])
        upper = [self.entry(name.upper(), files[name]) for name in self.expected_names()]
        self.assertEqual(self.compare(upper), [], "names compare without regard to case")

    def test_changed_extra_and_hostile_client_files(self):
        files = self.files()
        names = self.expected_names()
        entries = [self.entry(name, files[name]) for name in names[3:]]
        entries[0] = self.entry(names[3], files[names[3]], size=1)
        entries[1] = self.entry(names[4], files[names[4]], crc=1)
        entries += ['<FILE NAME="Forms\\Old\\Gone.frm" SIZE="1" TIME="2020-01-01" CRC="1"/>',
                    '<FILE NAME="notes.doc" SIZE="1" TIME="2020-01-01" CRC="1"/>',
                    '<FILE NAME="..\\..\\evil.ocx" SIZE="1" TIME="2020-01-01" CRC="1"/>',
                    '<FILE NAME="C:\\evil.ocx" SIZE="1" TIME="2020-01-01" CRC="1"/>']
        answer = [(a, n) for a, n, _ in self.compare(entries)]
        expected = [("copy", "\\" + n) for n in sorted(names[:5], key=str.lower)] + [("delete", "\\Forms\\Old\\Gone.frm")]
        self.assertEqual(answer, expected)

    def get_file(self, name, offset, max_size=100000):
        return self.client.process(task("CLIENTUPDATE", action="get_file", file_name=name,
                                        max_size=max_size, offset=offset))

    def download(self, name):
        data, offset, requests = b"", 0, 0
        while True:
            root = ET.fromstring(self.get_file(name, offset))
            chunk = base64.b64decode(root.findtext("FILE") or "")
            self.assertEqual(int(root.get("part_size")), len(chunk))
            data += chunk
            offset += len(chunk)
            requests += 1
            if root.get("finished") == "1":
                return data, requests, root.get("time")

    def test_get_file_in_chunks(self):
        files = self.files()
        for name, size, requests in (("\\Data\\Big\\Exact200000.bin", 200000, 3),
                                     ("\\data\\big\\odd250001.bin", 250001, 3),
                                     ("Forms/Empty.frm", 0, 1),
                                     ("\\Docs\\Руководство пользователя.pdf", None, 1)):
            with self.subTest(name):
                data, count, when = self.download(name)
                path = next(full for key, full in files.items() if key.lower() == name.replace("/", "\\").lstrip("\\").lower())
                with open(path, "rb") as f:
                    self.assertEqual(data, f.read())
                if size is not None:
                    self.assertEqual((len(data), count), (size, requests))
                mtime = datetime.datetime.fromtimestamp(os.path.getmtime(path))
                self.assertEqual(when, mtime.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (mtime.microsecond // 1000))

    def test_get_file_refuses_names_outside_the_folder(self):
        os.symlink("/etc", os.path.join(self.root, "link"))
        os.symlink("/etc/hostname", os.path.join(self.root, "hostname"))
        for name in ("..\\..\\etc\\passwd", "\\..\\x", "C:\\Corvane", "\\\\srv\\share\\x", "/etc/passwd",
                     "Data\\Big", "nosuch.bin", "link\\hostname", "hostname", "", "Data\\.\\Big\\Exact100000.bin"):
            with self.subTest(name=name):
                self.assertEqual(error_document(self.get_file(name, 0))[0], "7")
        for bad in ({"offset": -1}, {"max_size": "x"}):
            with self.subTest(bad):
                args = {"offset": 0, "max_size": 10, **bad}
                text = self.client.process(task("CLIENTUPDATE", action="get_file", file_name="Corvane", **args))
                self.assertEqual(error_document(text)[0], "3")
