#!/usr/bin/env python3
"""Loopback HTTP/1.1 server for the HTTP library's tests.

Records every request (connection id, client port, method, path, headers,
body) and every accepted TCP connection as JSON lines in --log, written before
the answer is sent. Prints its port on the first line of stdout.

Paths:
  /ok                      200 "hello"
  /echo                    200, the request body and content type
  /status/<code>           that status with a short body
  /redirect/<code>?to=L    that status with "Location: L" (no header without to=)
  /loop/<n>                302 to /loop/<n+1> on this server
  /cookies?set=a=1&set=b=2 200, Set-Cookie per set=, body = received Cookie header
  /body?hex=...            200, those bytes
  /big?size=N              200, N bytes streamed
  /truncate?size=N         Content-Length N, a tenth of it, then the socket closes
  /close                   200 with "Connection: close"
  /drop                    the socket closes without an answer
  /trickle?n=N&ms=M        200 with N bytes, one every M milliseconds
  /barrier?n=N             held until N requests wait here, then 200
With --tls a certificate for "localhost" is made with openssl in --certdir
(default: the folder of --log; ca.pem is the issuing CA) and the server
speaks HTTPS.
"""
import argparse
import base64
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
LOG = None
CONN_IDS = iter(range(1, 1 << 30))
BARRIERS = {}
CHUNK = bytes(range(256)) * 256  # 64 KiB


def record(entry):
    if LOG is None:
        return
    with LOCK:
        LOG.write(json.dumps(entry) + "\n")
        LOG.flush()


def make_certificate(folder):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Loopback Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")
    return os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body leave in separate writes: without this each answer
        # would wait for the client's delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.conn_id = next(CONN_IDS)
        record({"event": "connect", "conn": self.conn_id, "port": self.client_address[1]})

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", headers=(), reason=None):
        self.send_response(code, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record({"conn": self.conn_id, "port": self.client_address[1], "method": self.command,
                "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                "body": base64.b64encode(body).decode()})
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        parts = url.path.strip("/").split("/")
        route = parts[0]
        if route == "ok":
            self.answer(200, b"hello", [("Content-Type", "text/plain")])
        elif route == "echo":
            self.answer(200, body, [("Content-Type", self.headers.get("Content-Type") or "application/octet-stream")])
        elif route == "status":
            code = int(parts[1])
            self.answer(code, ("status %d" % code).encode())
        elif route == "redirect":
            code = int(parts[1])
            headers = [("Location", query["to"][0])] if "to" in query else []
            self.answer(code, b"moved", headers)
        elif route == "loop":
            n = int(parts[1])
            host = self.headers.get("Host")
            self.answer(302, b"", [("Location", "http://%s/loop/%d" % (host, n + 1))])
        elif route == "cookies":
            headers = [("Set-Cookie", c + "; Path=/") for c in query.get("set", [])]
            self.answer(200, (self.headers.get("Cookie") or "").encode(), headers)
        elif route == "body":
            self.answer(200, bytes.fromhex(query.get("hex", [""])[0]))
        elif route == "big":
            size = int(query["size"][0])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            view = memoryview(CHUNK)
            while size > 0:
                n = min(size, len(CHUNK))
                self.wfile.write(view[:n])
                size -= n
        elif route == "truncate":
            size = int(query["size"][0])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(b"x" * (size // 10))
            self.wfile.flush()
            self.close_connection = True
        elif route == "close":
            self.answer(200, b"bye", [("Connection", "close")])
            self.close_connection = True
        elif route == "drop":
            self.close_connection = True
        elif route == "trickle":
            n = int(query["n"][0])
            pause = int(query["ms"][0]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.flush()
            for _ in range(n):
                time.sleep(pause)
                self.wfile.write(b"t")
                self.wfile.flush()
        elif route == "barrier":
            n = int(query.get("n", ["2"])[0])
            with LOCK:
                barrier = BARRIERS.setdefault(n, threading.Barrier(n))
            try:
                barrier.wait(timeout=20)
                self.answer(200, b"together")
            except threading.BrokenBarrierError:
                self.answer(504, b"alone")
        else:
            self.answer(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # A client that gave up (a time limit, a proxy's abort) is no failure here.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    global LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--certdir")
    parser.add_argument("--quiet", action="store_true", help="record nothing (benchmarks)")
    args = parser.parse_args()
    if args.log and not args.quiet:
        LOG = open(args.log, "a", encoding="utf-8")
    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        cert, key = make_certificate(args.certdir or os.path.dirname(os.path.abspath(args.log)))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
