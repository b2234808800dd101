"""HTTP front end: POSTs on any path, "method" and "sessionid" from the form
or from headers, a task as form field "task" or as the raw body."""

import http.server
import socket
import sys
import threading
import urllib.parse

from .application import Application, Reply
from .wire import GZIP_MARKER, gzip_member

MAX_BODY = 64 * 1024 * 1024
FORM_TYPE = "application/x-www-form-urlencoded"
ONE_SEND_MAX = 256 * 1024    # larger bodies are not copied behind the headers


class BadRequest(Exception):
    pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"      # keep-alive, as pooled clients expect
    disable_nagle_algorithm = True     # small replies must not wait for delayed ACKs
    server_version = "OstAppServer/1.0"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("appserver: %s - %s\n" % (self.address_string(), fmt % args))

    def _read_body(self) -> bytes:
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks, total = [], 0
            while True:
                line = self.rfile.readline(1024)
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > MAX_BODY:
                    raise BadRequest("request body too large")
                chunks.append(self.rfile.read(size))
                self.rfile.readline(1024)
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length < 0 or length > MAX_BODY:
            raise BadRequest("request body too large")
        return self.rfile.read(length)

    def do_POST(self):
        try:
            body = self._read_body()
        except (BadRequest, ValueError) as e:
            self._send(Reply(str(e).encode("utf-8"), 400, "Bad Request"))
            self.close_connection = True
            return
        ctype = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        params: dict[str, str] = {}
        raw = None
        if ctype == FORM_TYPE:
            # The client leaves letters above ASCII and control characters
            # unencoded, so the form text is UTF-8, not ASCII.
            try:
                pairs = urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True,
                                               encoding="utf-8", errors="strict")
            except (UnicodeDecodeError, ValueError) as e:
                self._send(Reply(f"malformed form: {e}".encode("utf-8"), 400, "Bad Request"))
                return
            params = {k: v for k, v in pairs}
        else:
            raw = body
        method = params.get("method") or self.headers.get("method", "")
        session_id = params.get("sessionid") or self.headers.get("sessionid", "0")
        reply = self.server.app.call(method, session_id, params, raw)
        self._send(reply)

    def do_GET(self):
        self._send(Reply(b"application server emulator: use POST\n", 405, "Method Not Allowed"))

    def _send(self, reply: Reply):
        fault = reply.fault or {}
        kind = fault.get("fault")
        status, reason, body = reply.status, reply.reason, reply.body
        if kind == "stall":
            if self.server.stopping.wait(int(fault.get("stall_ms", 1000)) / 1000.0):
                self.close_connection = True
                return
        elif kind == "http500":
            status, reason = 500, fault.get("reason", "Internal Server Error")
        elif kind == "bad_gzip":
            member = bytearray(gzip_member(reply.body))
            # Damage the deflate data and the stored CRC so no reader can take it.
            for i in range(10, len(member)):
                member[i] ^= 0x5A
            body = GZIP_MARKER + bytes(member)
        # A status text outside Latin-1 goes out as its UTF-8 bytes.
        self.send_response(status, reason.encode("utf-8").decode("latin-1"))
        self.send_header("Content-Type", "application/octet-stream" if body.startswith(GZIP_MARKER)
                         else "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        if kind != "drop" and len(body) <= ONE_SEND_MAX:
            # Headers and body in one send: a small body sent on its own
            # waits for the peer's delayed ACK whenever Nagle applies.
            self._headers_buffer.append(b"\r\n" + body)
            self.flush_headers()
            return
        self.end_headers()
        if kind == "drop":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.close_connection = True
            return
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, app: Application, port: int, verbose: bool = False):
        self.app = app
        self.verbose = verbose
        self.stopping = threading.Event()
        super().__init__(("127.0.0.1", port), Handler)

    def handle_error(self, request, client_address):
        # A client that hung up is part of the reliability tests, not a fault of ours.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)

    @property
    def port(self) -> int:
        return self.server_address[1]

    def stop(self):
        self.stopping.set()
        self.app.stop()
        self.shutdown()
        self.server_close()
