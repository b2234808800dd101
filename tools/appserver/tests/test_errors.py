"""Configured errors: documents, "TAV-" texts, ignorable errors, warnings and
hints, and batches where some subtasks completed."""

import xml.etree.ElementTree as ET

from .support import ServerCase, error_document, task


class Errors(ServerCase):
    scenario = {
        "errors": [
            {"component": "TEST", "action": "run", "attrs": {"name": "doc"}, "code": 1234,
             "message": "Сумма превышает лимит", "altermsg": "Лимит: 100", "params": "ACCOUNT=7",
             "ignore": [{"code": "LIMIT", "param": "7"}, {"code": "LIMIT2", "param": "x"}]},
            {"component": "TEST", "action": "run", "attrs": {"name": "bare"}, "code": 55,
             "message": "Без параметров", "ignore": []},
            {"component": "TEST", "action": "run", "attrs": {"name": "tav"}, "code": 123,
             "message": "Ошибка базы", "form": "tav"},
            {"component": "TEST", "action": "run", "attrs": {"name": "relogin"}, "code": 8,
             "message": "Сессия истекла"},
            {"component": "TEST", "action": "run", "attrs": {"name": "once"}, "code": 1, "message": "m",
             "skip": 1, "count": 1},
            {"component": "TEST", "action": "echo", "attrs": {"size": "2"}, "code": 77, "message": "Вторая упала"},
        ],
        "results": [
            {"component": "TEST", "action": "whoami",
             "warnings": ["Проверьте дату", "Проверьте дату", "Второе <предупреждение>"], "hints": ["Совет"]},
        ],
    }

    def setUp(self):
        super().setUp()
        self.client.login()

    def run_named(self, name, inner=""):
        return self.client.process(task("TEST", inner, action="run", name=name))

    def test_error_document(self):
        code, message, root = error_document(self.run_named("doc"))
        self.assertEqual((code, message), ("1234", "Сумма превышает лимит"))
        self.assertEqual(root.findtext("ALTERMSG"), "Лимит: 100")
        self.assertEqual(root.findtext("PARAMS"), "ACCOUNT=7")
        entries = [(e.get("CODE"), e.get("PARAM")) for e in root.find("IGNORE_PARAMS")]
        self.assertEqual(entries, [("LIMIT", "7"), ("LIMIT2", "x")])
        self.assertIsNone(error_document(self.run_named("relogin"))[2].find("IGNORE_PARAMS"))
        self.assertEqual(error_document(self.run_named("relogin"))[0], "8")

    def test_tav_text(self):
        self.assertEqual(self.run_named("tav"), "TAV-0123: Ошибка базы")

    def test_ignore_exception_skips_the_error_on_repeat(self):
        ok = '<TEST action="run" steps="1"/>'
        cases = {
            "every entry with its param": ('<ignore_exception id="LIMIT" param="7"/>'
                                           '<ignore_exception id="LIMIT2" param="x"/>', ok),
            "codes only (yes to all)": ('<ignore_exception id="LIMIT"/>', ok),
            "other param": ('<ignore_exception id="LIMIT" param="8"/>', "error"),
            "other code": ('<ignore_exception id="1234"/>', "error"),
        }
        for name, (inner, expected) in cases.items():
            with self.subTest(name):
                reply = self.run_named("doc", inner)
                self.assertTrue(reply.startswith(expected), reply)
        self.assertEqual(self.run_named("bare", '<ignore_exception id="55"/>'), ok,
                         "an error without entries is skipped by its own code")
        self.assertTrue(self.run_named("relogin", '<ignore_exception id="8"/>').startswith("error:"),
                        "an error that is not ignorable is never skipped")

    def test_skip_and_count(self):
        replies = [self.run_named("once")[:6] for _ in range(3)]
        self.assertEqual(replies, ["<TEST ", "error:", "<TEST "])

    def test_warnings_and_hints_travel_in_the_result(self):
        root = ET.fromstring(self.client.process(task("TEST", action="whoami")))
        self.assertEqual([w.text for w in root.find("WARNINGS")],
                         ["Проверьте дату", "Проверьте дату", "Второе <предупреждение>"])
        self.assertEqual([h.text for h in root.find("HINTS")], ["Совет"])
        self.assertEqual(root.attrib["login"], "nobody")

    def batch(self, *subtasks, inner=""):
        return self.client.process(task("TASK", "".join(subtasks) + inner, action="batch"))

    def test_batch_with_a_failed_subtask(self):
        text = self.batch('<TEST action="whoami"/>', '<TEST action="echo" size="2"/>',
                          '<TEST action="echo" size="3"/>', inner='<ignore_exception id="X"/>')
        root = ET.fromstring(text)
        self.assertEqual([c.get("completed") for c in root], ["true", "false", None])
        self.assertEqual(root[0].find("WARNINGS")[1].text, "Проверьте дату", "subtask results keep their messages")
        err = ET.fromstring(root[1].findtext("errStr"))
        self.assertEqual((err.get("code"), err.findtext("MESSAGE")), ("77", "Вторая упала"))

    def test_batch_repeat_runs_what_is_left(self):
        root = ET.fromstring(self.batch('<TEST action="echo" size="3"/>', '<TEST action="run" name="doc"/>',
                                        inner='<ignore_exception id="LIMIT"/>'))
        self.assertEqual([c.get("completed") for c in root], ["true", "true"],
                         "ignore entries of the batch apply to its subtasks")
