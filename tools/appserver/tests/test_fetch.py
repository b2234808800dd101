"""DATASETFETCH fetch and get_metadata."""

import re
import xml.etree.ElementTree as ET

from .support import ServerCase, decode_rows, error_document, task

ROWS = [
    {"ID": "1", "NAME": "Первый", "NOTE": "a;b", "_version": 1},
    {"ID": "2", "NAME": "Второй", "NOTE": "строка\nдве", "_version": 2},
    {"ID": "3", "NAME": "Третий", "NOTE": "c:\\d ]]> e", "_version": 3},
    {"ID": "4", "NAME": "Первый", "NOTE": "", "_version": 4},
]


class Fetch(ServerCase):
    data = {"providers": {"Accounts": {
        "fields": [{"name": "ID", "type": 2}, {"name": "NAME", "type": 0, "len": 100},
                   {"name": "NOTE", "type": 0, "len": 250}],
        "header": [{"name": "TOTAL", "type": 3, "scale": 2}, {"name": "TITLE", "type": 0, "len": 40}],
        "params": [{"name": "NAME", "type": 0, "len": 100}],
        "rows": ROWS,
        "header_values": {"TOTAL": "1500.25", "TITLE": "Счета; итог"},
        "deleted": [{"key": "9", "version": 2}, {"key": "10", "version": 4}],
    }}}

    def setUp(self):
        super().setUp()
        self.client.login()

    def fetch(self, **attributes):
        base = {"providerName": "accounts", "paramNames": "emptyArray", "paramValues": "emptyArray",
                "fields": "emptyArray", "indexFieldNames": "emptyArray", "indexFieldValues": "emptyArray",
                "headFields": "emptyArray", "maxRows": "-1", "dataVersion": "0"}
        base.update(attributes)
        text = self.client.process(task("DATASETFETCH", action="fetch", **base))
        counters = {k: re.search(f'{k}="([^"]*)"', text).group(1)
                    for k in ("recordCount", "fieldCount", "rowCount", "headerCount", "deletedCount",
                              "dataVersion", "finished")}
        root = ET.fromstring(text)
        sections = {s: decode_rows(root.findtext(s) or "") for s in ("HEADER", "DELETED", "RESULT")}
        return counters, sections

    def test_whole_dataset(self):
        counters, sections = self.fetch()
        self.assertEqual(counters, {"recordCount": "4", "fieldCount": "3", "rowCount": "4", "headerCount": "2",
                                    "deletedCount": "0", "dataVersion": "4", "finished": "1"})
        self.assertEqual(sections["RESULT"], [[r["ID"], r["NAME"], r["NOTE"]] for r in ROWS])
        self.assertEqual(sections["HEADER"], [["1500.25", "Счета; итог"]])
        self.assertEqual(sections["DELETED"], [])

    def test_fields_params_and_paging(self):
        counters, sections = self.fetch(fields="note;id", paramNames="NAME", paramValues="Первый")
        self.assertEqual((counters["recordCount"], counters["fieldCount"]), ("2", "2"))
        self.assertEqual(sections["RESULT"], [["a;b", "1"], ["", "4"]])
        pages, position = [], "emptyArray"
        while True:
            names = "emptyArray" if position == "emptyArray" else "ID"
            counters, sections = self.fetch(maxRows="3", indexFieldNames=names, indexFieldValues=position)
            pages.append([r[0] for r in sections["RESULT"]])
            if counters["finished"] == "1":
                break
            position = pages[-1][-1]
        self.assertEqual(pages, [["1", "2", "3"], ["4"]])

    def test_incremental_read(self):
        for version in ("2", "2,0", "2.0"):
            with self.subTest(version=version):
                counters, sections = self.fetch(dataVersion=version, headFields="TITLE")
                self.assertEqual([r[0] for r in sections["RESULT"]], ["3", "4"])
                self.assertEqual(sections["DELETED"], [["10"]])
                self.assertEqual(sections["HEADER"], [["Счета; итог"]])
                self.assertEqual((counters["deletedCount"], counters["headerCount"]), ("1", "1"))

    def test_bad_fetch_requests(self):
        for name, attributes, code in (("unknown provider", {"providerName": "nosuch"}, "10"),
                                       ("unknown field", {"fields": "ID;BAD"}, "3"),
                                       ("bad version", {"dataVersion": "x"}, "3"),
                                       ("unpaired params", {"paramNames": "A;B", "paramValues": "1"}, "3")):
            with self.subTest(name):
                base = {"providerName": "Accounts", "maxRows": "-1", "dataVersion": "0", **attributes}
                text = self.client.process(task("DATASETFETCH", action="fetch", **base))
                self.assertEqual(error_document(text)[0], code)

    def test_metadata(self):
        status, _, text = self.client.text("get_metadata", provider_name="ACCOUNTS")
        self.assertEqual(status, 200)
        root = ET.fromstring(text)
        self.assertEqual([(f.get("type"), f.get("name"), f.get("len"), f.get("scale")) for f in root.find("fields")],
                         [("2", "ID", "0", "0"), ("0", "NAME", "100", "0"), ("0", "NOTE", "250", "0")])
        self.assertEqual([f.get("name") for f in root.find("header")], ["TOTAL", "TITLE"])
        self.assertEqual([f.get("name") for f in root.find("params")], ["NAME"])
        self.assertEqual(self.client.text("get_metadata", provider_name="nosuch")[:2], (500, "Unknown provider"))
        self.client.session = "1"
        self.assertEqual(self.client.text("get_metadata", provider_name="Accounts")[:2], (500, "Session not found"))
