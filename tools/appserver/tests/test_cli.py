"""The program: PORT line, options, clean stop on SIGTERM."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

from emulator.wire import encode_password

from .support import APPSERVER, Client, task

SCRIPT = os.path.join(APPSERVER, "appserver.py")


class Program(unittest.TestCase):
    def start(self, *args):
        proc = subprocess.Popen([sys.executable, SCRIPT, "--port", "0", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.stdout.close)
        return proc

    def test_serves_on_loopback_and_stops_on_sigterm(self):
        with tempfile.TemporaryDirectory() as tmp:
            users = os.path.join(tmp, "users.json")
            with open(users, "w", encoding="utf-8") as f:
                json.dump({"users": [{"login": "ivanov", "password": encode_password("Пароль")}]}, f)
            proc = self.start("--users", users, "--root", tmp)
            line = proc.stdout.readline()
            self.assertRegex(line, r"^PORT \d+\n$")
            client = Client(int(line.split()[1]))
            self.addCleanup(client.close)
            client.login("ivanov", "Пароль")
            self.assertEqual(client.xml(task("TEST", action="whoami")).get("login"), "ivanov")
            self.assertEqual(client.conn.sock.getpeername()[0], "127.0.0.1")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(30), 0)

    def test_bad_options_end_with_a_message(self):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        files = {}
        for name, content in (("broken.json", "{"), ("badcode.json", '{"errors": [{"code": "x"}]}'),
                              ("badfault.json", '{"faults": [{"fault": "explode"}]}'),
                              ("badpassword.json", '{"users": [{"login": "a", "password": "secret"}]}')):
            files[name] = os.path.join(tmp, name)
            with open(files[name], "w") as f:
                f.write(content)
        for args, message in ((["--root", "/nonexistent/folder"], "is not a folder"),
                              (["--users", "/nonexistent/users.json"], "cannot read"),
                              (["--scenario", files["broken.json"]], "cannot read"),
                              (["--scenario", files["badcode.json"]], "bad configuration"),
                              (["--scenario", files["badfault.json"]], "unknown fault 'explode'"),
                              (["--users", files["badpassword.json"]], "must be a ver3: digest")):
            with self.subTest(args=args):
                proc = self.start(*args)
                _, err = proc.communicate(timeout=30)
                self.assertNotEqual(proc.returncode, 0)
                self.assertIn(message, err)

    def test_unusable_port_ends_with_a_message(self):
        busy = socket.socket()
        self.addCleanup(busy.close)
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        port = busy.getsockname()[1]
        for value, message in (("99999", "appserver: --port 99999 is not a port number (0 to 65535, 0: a free one)"),
                               ("-1", "appserver: --port -1 is not a port number (0 to 65535, 0: a free one)"),
                               (str(port), f"appserver: cannot listen on 127.0.0.1:{port}: Address already in use")):
            with self.subTest(port=value):
                proc = subprocess.run([sys.executable, SCRIPT, "--port", value], capture_output=True, text=True,
                                      timeout=30)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (1, "", message + "\n"))

    def test_digest(self):
        out = subprocess.run([sys.executable, SCRIPT, "--digest", "Пароль"], capture_output=True, text=True,
                             check=True).stdout.strip()
        self.assertEqual(out, encode_password("Пароль"))
