"""The application called in-process, as another front end would call it."""

import unittest

from emulator.application import Application
from emulator.wire import encode_password

from .support import task


class InProcess(unittest.TestCase):
    def test_call_without_http(self):
        app = Application(scenario={"faults": [{"method": "job_process", "component": "TEST", "fault": "drop"}]})
        self.addCleanup(app.stop)
        login = task("SESSIONPROVIDER", action="login", LOGIN="nobody", PASSWORD=encode_password(""),
                     BUDGET_ID=0, CURDATE="2026-12-16")
        reply = app.call("job_process", "0", {"task": login}, None)
        self.assertEqual((reply.status, reply.fault), (200, None))
        sid = reply.text.split('"')[1]
        echo = app.call("job_process", sid, {}, task("TEST", action="echo", size=20000, zip_result=1).encode())
        self.assertTrue(echo.body.startswith(b"gzipv2"))
        self.assertEqual(len(echo.text), len('<TEST action="echo"><DATA><![CDATA[]]></DATA></TEST>') + 20000)
        self.assertEqual(echo.fault["fault"], "drop", "the front end applies the transport fault")
        self.assertEqual(app.call("job_get_status", sid, {"job_id": "5"}, None).reason, "Job not found")
