"""Jobs: "timeout" and "job started:", status progress, fetch, cancel, job_start."""

import re
import xml.etree.ElementTree as ET

from emulator.wire import decompress_if_marked

from .support import ServerCase, error_document, task

STATUS_ATTRIBUTES = {"global_work_amount", "global_completion_status", "global_task_name",
                     "local_work_amount", "local_completion_status", "local_task_name"}


class Jobs(ServerCase):
    def setUp(self):
        super().setUp()
        self.client.login()

    def started(self, text: str) -> int:
        m = re.fullmatch(r"job started:(\d+)", text)
        self.assertIsNotNone(m, text)
        return int(m.group(1))

    def status(self, job_id: int) -> dict:
        status, _, text = self.client.text("job_get_status", job_id=job_id)
        self.assertEqual(status, 200, text)
        node = ET.fromstring(text).find("status")
        self.assertEqual(set(node.attrib), STATUS_ATTRIBUTES)
        return node.attrib

    def poll_until_complete(self, job_id: int) -> list[dict]:
        seen = []
        while True:
            s = self.status(job_id)
            seen.append(s)
            if int(s["global_completion_status"]) >= int(s["global_work_amount"]):
                return seen

    def test_long_job_reports_progress_and_result(self):
        job_id = self.started(self.client.process(task("TEST", action="run", duration_ms=400, steps=4,
                                                       name="Расчёт", timeout=1)))
        seen = self.poll_until_complete(job_id)
        self.assertEqual({s["global_work_amount"] for s in seen}, {"4"})
        self.assertEqual(seen[0]["global_task_name"], "Расчёт")
        done = [int(s["global_completion_status"]) for s in seen]
        self.assertEqual(done, sorted(done))
        self.assertEqual(self.client.text("job_fetch", job_id=job_id)[2], '<TEST action="run" steps="4"/>')
        self.assertEqual(self.client.text("job_get_status", job_id=job_id)[:2], (500, "Job not found"))

    def test_job_within_its_timeout_answers_at_once(self):
        self.assertEqual(self.client.process(task("TEST", action="run", steps=2, timeout=60000)),
                         '<TEST action="run" steps="2"/>')
        self.assertEqual(self.client.process(task("TEST", action="run", duration_ms=50)),
                         '<TEST action="run" steps="1"/>', "no timeout: the request waits for the result")

    def test_cancel(self):
        job_id = self.started(self.client.process(task("TEST", action="run", duration_ms=600000, steps=3,
                                                       timeout=0)))
        self.assertEqual(self.client.text("job_cancel", job_id=job_id)[2], f'<JOB job_id="{job_id}" ok="1"/>')
        self.poll_until_complete(job_id)
        self.assertEqual(error_document(self.client.text("job_fetch", job_id=job_id)[2])[0], "9")
        self.assertEqual(self.client.text("job_cancel", job_id=job_id)[2], f'<JOB job_id="{job_id}" ok="0"/>')

    def test_job_start_and_compressed_fetch(self):
        status, _, text = self.client.text("job_start", task=task("TEST", action="echo", size=30000, zip_result=1))
        job_id = int(re.fullmatch(r'<JOB job_id="(\d+)"/>', text).group(1))
        self.poll_until_complete(job_id)
        status, _, body = self.client.request("job_fetch", {"job_id": job_id})
        self.assertTrue(body.startswith(b"gzipv2"))
        self.assertEqual(len(ET.fromstring(decompress_if_marked(body)).findtext("DATA")), 30000)

    def test_jobs_belong_to_their_session(self):
        job_id = self.started(self.client.process(task("TEST", action="run", duration_ms=600000, timeout=0)))
        mine = self.client.session
        self.client.login()
        self.assertEqual(self.client.text("job_get_status", job_id=job_id)[:2], (500, "Job not found"))
        self.assertEqual(self.client.text("job_cancel", job_id=job_id)[2], f'<JOB job_id="{job_id}" ok="0"/>')
        self.client.session = "99"
        self.assertEqual(self.client.text("job_get_status", job_id=job_id)[:2], (500, "Session not found"))
        self.assertEqual(error_document(self.client.text("job_fetch", job_id=job_id)[2])[0], "8")
        self.client.session = mine
        self.assertEqual(self.client.text("job_get_status", job_id="x")[:2], (500, "Bad request"))
