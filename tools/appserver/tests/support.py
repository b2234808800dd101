"""Test helpers: an in-process emulator on a free port and a small client
that speaks the protocol with the standard library only."""

import hashlib
import http.client
import json
import os
import shutil
import sys
import tempfile
import threading
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
APPSERVER = os.path.dirname(HERE)
sys.path.insert(0, APPSERVER)

from emulator.application import Application  # noqa: E402
from emulator.httpfront import Server  # noqa: E402
from emulator.wire import decompress_if_marked, encode_password  # noqa: E402
from emulator.xmltext import attrs  # noqa: E402


def trust_code(tag: str, attributes: dict) -> str:
    keys = ("action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name")
    return hashlib.md5((tag + "".join(attributes.get(k, "") for k in keys)).encode("utf-8")).hexdigest()


def task(tag: str, inner: str = "", **attributes) -> str:
    """A task element with its TRUST_CODE, as the client sends it."""
    attributes = {k: str(v) for k, v in attributes.items()}
    attributes.setdefault("zip_result", "0")
    attributes["TRUST_CODE"] = trust_code(tag, attributes)
    pairs = list(attributes.items())
    return f"<{tag}{attrs(pairs)}>{inner}</{tag}>" if inner else f"<{tag}{attrs(pairs)}/>"


class Client:
    def __init__(self, port: int):
        self.port = port
        self.session = "0"
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)

    def close(self):
        self.conn.close()

    def request(self, method: str, fields: dict | None = None, raw: bytes | None = None,
                session: str | None = None, path: str = "/"):
        """Returns (status, reason, body bytes)."""
        session = self.session if session is None else session
        if raw is None:
            body = urllib.parse.urlencode({"method": method, "sessionid": session, **(fields or {})})
            headers = {"Content-Type": "application/x-www-form-urlencoded;charset=utf-8"}
            self.conn.request("POST", path, body.encode("ascii"), headers)
        else:
            headers = {"Content-Type": "application/octet-stream", "method": method, "sessionid": session}
            self.conn.request("POST", path, raw, headers)
        resp = self.conn.getresponse()
        return resp.status, resp.reason, resp.read()

    def process(self, task_text: str, raw: bool = False, session: str | None = None) -> str:
        """job_process; the reply text, unpacked when "gzipv2"."""
        if raw:
            status, _, body = self.request("job_process", raw=task_text.encode("utf-8"), session=session)
        else:
            status, _, body = self.request("job_process", {"task": task_text}, session=session)
        assert status == 200, status
        return decompress_if_marked(body).decode("utf-8")

    def xml(self, task_text: str, **kw):
        text = self.process(task_text, **kw)
        try:
            return ET.fromstring(text)
        except ET.ParseError:
            raise AssertionError(f"not XML: {text[:300]}")

    def login(self, user: str = "nobody", password: str = "", **extra) -> str:
        reply = self.xml(task("SESSIONPROVIDER", action="login", LOGIN=user,
                              PASSWORD=encode_password(password), BUDGET_ID=extra.pop("budget", 0),
                              CURDATE=extra.pop("curdate", "2026-12-16"), **extra))
        self.session = reply.attrib["SESSION_ID"]
        return self.session

    def text(self, method: str, **fields) -> tuple[int, str, str]:
        status, reason, body = self.request(method, {k: str(v) for k, v in fields.items()})
        return status, reason, body.decode("utf-8")


def error_document(text: str):
    """(code, MESSAGE, root) of an "error:" result."""
    assert text.startswith("error:"), text[:200]
    root = ET.fromstring(text[len("error:"):])
    return root.attrib.get("code"), root.findtext("MESSAGE"), root


def decode_rows(text: str) -> list[list[str]]:
    """The client's row decoding: CRs skipped, "\\" escapes, ";" and LF end values."""
    rows, row, value, escaped = [], [], [], False
    for ch in text.replace("\r", ""):
        if escaped:
            value.append(ch)
            escaped = False
        elif ch == "\\":
            escaped = True
        elif ch == ";":
            row.append("".join(value))
            value = []
        elif ch == "\n":
            row.append("".join(value))
            rows.append(row)
            row, value = [], []
        else:
            value.append(ch)
    return rows


class ServerCase(unittest.TestCase):
    """Starts an emulator for each test; subclasses set the configuration."""
    users: dict = {}
    scenario: dict = {}
    data: dict = {}
    with_reference = False

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="appserver-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.root = None
        if self.with_reference:
            self.root = os.path.join(self.tmp, "ref")
            import make_reference
            with open(os.devnull, "w") as null:
                saved, sys.stdout = sys.stdout, null
                try:
                    make_reference.main(["--out", self.root, "--files", "300"])
                finally:
                    sys.stdout = saved
        self.start()

    def start(self, **overrides):
        config = {"users": self.users, "scenario": self.scenario, "data": self.data}
        config.update(overrides)
        # A JSON round trip, as the files would be read.
        config = json.loads(json.dumps(config))
        self.app = Application(self.root, config["users"], config["scenario"], config["data"])
        self.server = Server(self.app, 0)
        thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        thread.start()
        self.addCleanup(self.server.stop)
        self.client = Client(self.server.port)
        self.addCleanup(self.client.close)
        return self.client
