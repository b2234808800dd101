#!/usr/bin/env python3
"""Reference for the updater benchmark: a minimal client that logs in as
"nobody", sends the same compare_files request (packed results asked for,
as the updater's session does) (the local inventory with
NAME, SIZE, TIME and CRC) and fetches every listed file with get_file in
chunks of 100000 bytes over one keep-alive connection, writing the files
below the target folder. Standard library only. Prints the seconds taken.
With a third argument it also records the get_file replies as they came
(still packed) for reference_loop: per file a line "F <CRC> <NAME>", per
reply a line "C <length>" and the reply's bytes."""

import base64
import datetime
import hashlib
import http.client
import os
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "appserver"))
from emulator.wire import decompress_if_marked, encode_password, trust_code  # noqa: E402


class Client:
    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        self.path = parts.path or "/"
        self.conn = http.client.HTTPConnection(parts.hostname, parts.port)
        self.session = ""

    def task(self, root, capture=None):
        # As the updater's session asks: results above 8192 bytes come packed.
        root.set("zip_result", "1")
        root.set("TRUST_CODE", trust_code(root))
        body = ET.tostring(root, encoding="utf-8")
        headers = {"method": "job_process", "sessionid": self.session,
                   "Content-Type": "application/octet-stream"}
        self.conn.request("POST", self.path, body, headers)
        reply = self.conn.getresponse()
        raw = reply.read()
        if capture:
            capture.write(b"C %d\n" % len(raw) + raw)
        data = decompress_if_marked(raw)
        if reply.status != 200 or data.startswith(b"error:") or data.startswith(b"TAV-"):
            raise RuntimeError(f"server error {reply.status}: {data[:200]!r}")
        return ET.fromstring(data)


def inventory(folder):
    files = []
    for base, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(base, name)
            rel = os.path.relpath(full, folder).replace(os.sep, "\\")
            if not rel.upper().startswith("DATA\\"):
                continue
            st = os.stat(full)
            with open(full, "rb") as f:
                crc = zlib.crc32(f.read())
            t = datetime.datetime.fromtimestamp(st.st_mtime)
            files.append((rel, st.st_size, t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (t.microsecond // 1000), crc))
    return sorted(files, key=lambda x: x[0].upper())


def main():
    url, target = sys.argv[1], sys.argv[2]
    capture = open(sys.argv[3], "wb") if len(sys.argv) > 3 else None
    start = time.perf_counter()
    client = Client(url)
    login = ET.Element("SESSIONPROVIDER", action="login", LOGIN="nobody", PASSWORD=encode_password(""),
                       BUDGET_ID="0", CURDATE=datetime.date.today().isoformat())
    client.session = client.task(login).get("SESSION_ID")
    root = ET.Element("CLIENTUPDATE", action="compare_files")
    container = ET.SubElement(root, "FILE")
    for name, size, mtime, crc in inventory(target):
        ET.SubElement(container, "FILE", NAME=name, SIZE=str(size), TIME=mtime, CRC=str(crc))
    resources = ET.SubElement(root, "RESOURCE")
    for name in ("CLIENT", "DATA"):
        ET.SubElement(resources, "RESOURCE", NAME=name)
    reply = client.task(root)
    for item in reply.iter("FILE"):
        if item.get("action") != "copy":
            continue
        name = item.get("NAME")
        local = os.path.join(target, *[p for p in name.split("\\") if p])
        os.makedirs(os.path.dirname(local), exist_ok=True)
        offset = 0
        if capture:
            capture.write(f"F {item.get('CRC')} {name}\n".encode("utf-8"))
        with open(local + ".~new", "wb") as out:
            while True:
                request = ET.Element("CLIENTUPDATE", action="get_file", file_name=name,
                                     max_size="100000", offset=str(offset))
                chunk = client.task(request, capture)
                data = base64.b64decode((chunk.find("FILE").text or "") if chunk.find("FILE") is not None else "")
                out.write(data)
                offset += len(data)
                if chunk.get("finished") not in ("0", "False", "false"):
                    break
        os.replace(local + ".~new", local)
    if capture:
        capture.close()
    print(f"{time.perf_counter() - start:.6f}")


if __name__ == "__main__":
    main()
