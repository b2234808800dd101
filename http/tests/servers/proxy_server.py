#!/usr/bin/env python3
"""Loopback forward proxy for the HTTP library's tests.

Requires Basic authentication (--user/--password); without valid credentials
it answers 407. Forwards absolute-form GET/POST requests to the origin and
tunnels CONNECT. Records every request as a JSON line in --log (method,
target, whether the credentials were valid, headers). Prints its port on the
first line of stdout.
"""
import argparse
import base64
import http.client
import http.server
import json
import select
import socket
import threading
import urllib.parse

LOCK = threading.Lock()
LOG = None
EXPECTED = None
HOP_BY_HOP = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "te",
              "trailers", "transfer-encoding", "upgrade", "proxy-connection"}


def record(entry):
    if LOG is None:
        return
    with LOCK:
        LOG.write(json.dumps(entry) + "\n")
        LOG.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def authorised(self):
        ok = self.headers.get("Proxy-Authorization") == EXPECTED
        record({"method": self.command, "target": self.path, "auth": ok,
                "headers": [[k, v] for k, v in self.headers.items()]})
        if not ok:
            body = b"proxy authentication required"
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="loopback proxy"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        return ok

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        if not self.authorised():
            return
        url = urllib.parse.urlsplit(self.path)
        origin = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        target = url.path + ("?" + url.query if url.query else "")
        origin.request(self.command, target or "/", body=body, headers=headers)
        reply = origin.getresponse()
        data = reply.read()
        self.send_response(reply.status, reply.reason)
        for k, v in reply.getheaders():
            if k.lower() not in HOP_BY_HOP and k.lower() != "content-length":
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        origin.close()

    do_GET = do_POST = forward

    def do_CONNECT(self):
        if not self.authorised():
            return
        host, port = self.path.rsplit(":", 1)
        upstream = socket.create_connection((host, int(port)), timeout=30)
        self.send_response(200, "Connection established")
        self.end_headers()
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 30)
                if not readable:
                    break
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        finally:
            upstream.close()
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    global LOG, EXPECTED
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    EXPECTED = "Basic " + base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
    if args.log:
        LOG = open(args.log, "a", encoding="utf-8")
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
