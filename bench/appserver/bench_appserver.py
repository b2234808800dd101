#!/usr/bin/env python3
"""Throughput of the emulator's file delivery (compare_files, then get_file in
100000-byte chunks) against a plain static file server (python3 -m http.server)
serving the same folder to the same client, in the same run. Prints both
figures and their ratio."""

import base64
import hashlib
import http.client
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
APPSERVER = os.path.join(HERE, "..", "..", "tools", "appserver")
sys.path.insert(0, APPSERVER)

from emulator.wire import decompress_if_marked, encode_password  # noqa: E402


def task(tag, inner="", **attributes):
    attributes = {k: str(v) for k, v in attributes.items()}
    keys = ("action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name")
    attributes["TRUST_CODE"] = hashlib.md5((tag + "".join(attributes.get(k, "") for k in keys)).encode()).hexdigest()
    text = "".join(f' {k}="{v}"' for k, v in attributes.items())
    return f"<{tag}{text}>{inner}</{tag}>"


def start(args):
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return proc


def emulator_run(port, names):
    conn = http.client.HTTPConnection("127.0.0.1", port)
    session = "0"

    def process(text):
        body = urllib.parse.urlencode({"method": "job_process", "sessionid": session, "task": text})
        conn.request("POST", "/", body, {"Content-Type": "application/x-www-form-urlencoded;charset=utf-8"})
        return decompress_if_marked(conn.getresponse().read()).decode("utf-8")

    session = ET.fromstring(process(task("SESSIONPROVIDER", action="login", LOGIN="nobody",
                                         PASSWORD=encode_password(""), BUDGET_ID=0, CURDATE="2026-01-01",
                                         zip_result=1))).get("SESSION_ID")
    inner = '<FILE/><RESOURCE><RESOURCE NAME="UPDATER"/><RESOURCE NAME="CLIENT"/><RESOURCE NAME="DATA"/></RESOURCE>'
    files = [f.get("NAME") for f in ET.fromstring(process(task("CLIENTUPDATE", inner, action="compare_files",
                                                               zip_result=1))).iter("FILE")]
    total = 0
    for name in files:
        offset = 0
        while True:
            root = ET.fromstring(process(task("CLIENTUPDATE", action="get_file", file_name=name,
                                              max_size=100000, offset=offset, zip_result=1)))
            chunk = base64.b64decode(root.findtext("FILE") or "")
            offset += len(chunk)
            if root.get("finished") == "1":
                break
        total += offset
    conn.close()
    return total, len(files)


def static_run(port, names):
    total = 0
    for name in names:
        conn = http.client.HTTPConnection("127.0.0.1", port)   # http.server speaks HTTP/1.0
        conn.request("GET", "/" + urllib.parse.quote(name))
        total += len(conn.getresponse().read())
        conn.close()
    return total, len(names)


def measure(run, port, names, repeat=3):
    best = None
    for _ in range(repeat):
        t = time.perf_counter()
        size, count = run(port, names)
        elapsed = time.perf_counter() - t
        best = elapsed if best is None else min(best, elapsed)
    return size, count, best


def main():
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "ref")
        listing = subprocess.run([sys.executable, os.path.join(APPSERVER, "make_reference.py"), "--out", root,
                                  "--files", "300"], capture_output=True, text=True, check=True).stdout.splitlines()
        emu = start([sys.executable, os.path.join(APPSERVER, "appserver.py"), "--port", "0", "--root", root])
        emu_port = int(emu.stdout.readline().split()[1])
        ref = start([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root])
        ref_port = int(ref.stdout.readline().split("port ")[1].split()[0])
        try:
            names = [n for n in listing if n != "ReadMe.txt" and not n.lower().endswith(".ini")
                     and not n.startswith("Docs/")]
            size_e, count_e, time_e = measure(emulator_run, emu_port, names)
            size_r, count_r, time_r = measure(static_run, ref_port, names)
        finally:
            emu.terminate()
            ref.terminate()
            emu.wait(10)
            ref.wait(10)
        assert (size_e, count_e) == (size_r, count_r), ((size_e, count_e), (size_r, count_r))
        mb = size_e / 1e6
        print(f"files: {count_e}, bytes: {size_e}")
        print(f"emulator (compare_files + get_file chunks): {time_e:.3f} s, {mb / time_e:.1f} MB/s")
        print(f"reference (python3 -m http.server GET):     {time_r:.3f} s, {mb / time_r:.1f} MB/s")
        print(f"ratio emulator/reference time: {time_e / time_r:.2f}")


if __name__ == "__main__":
    main()
