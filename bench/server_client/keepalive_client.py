#!/usr/bin/env python3
"""Reference client for the task benchmark: the same job_process requests as
the C++ session sends (raw body, "method" and "sessionid" headers), one
keep-alive connection, standard library only. Prints the loop's seconds."""

import http.client
import sys
import time
import urllib.parse


def main() -> int:
    url, session_id, task_file, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(task_file, "rb") as f:
        body = f.read()
    parts = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port)
    headers = {"method": "job_process", "sessionid": session_id, "Content-Type": "application/octet-stream"}
    start = time.perf_counter()
    for _ in range(count):
        conn.request("POST", parts.path or "/", body, headers)
        reply = conn.getresponse()
        data = reply.read()
        if reply.status != 200 or not data.startswith(b"<TEST"):
            print(f"unexpected reply {reply.status}: {data[:200]!r}", file=sys.stderr)
            return 1
    print(f"{time.perf_counter() - start:.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
