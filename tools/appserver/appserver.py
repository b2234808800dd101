#!/usr/bin/env python3
"""Application server emulator: serves the client protocol on 127.0.0.1.

Prints "PORT <n>" as its first line once it listens; stops on SIGTERM.
See README.md for the options and the file formats.
"""

import argparse
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from emulator.application import Application  # noqa: E402
from emulator.httpfront import Server  # noqa: E402
from emulator.wire import encode_password  # noqa: E402


def load_json(path: str | None) -> dict:
    if not path:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise SystemExit(f"appserver: cannot read {path}: {e}")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Application server emulator")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--root", help="reference client folder served by CLIENTUPDATE")
    parser.add_argument("--users", help="users file (JSON)")
    parser.add_argument("--scenario", help="scenario file (JSON): errors, faults, settings")
    parser.add_argument("--data", help="data file (JSON): datasets for DATASETFETCH")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="stop when the starting process ends")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    parser.add_argument("--digest", metavar="PASSWORD",
                        help="print the ver3: digest of PASSWORD for a users file and exit")
    args = parser.parse_args(argv)

    if args.digest is not None:
        print(encode_password(args.digest))
        return 0
    if not 0 <= args.port <= 65535:
        raise SystemExit(f"appserver: --port {args.port} is not a port number (0 to 65535, 0: a free one)")
    if args.root and not os.path.isdir(args.root):
        raise SystemExit(f"appserver: --root {args.root} is not a folder")
    try:
        app = Application(args.root, load_json(args.users), load_json(args.scenario), load_json(args.data))
    except (AttributeError, KeyError, TypeError, ValueError) as e:
        raise SystemExit(f"appserver: bad configuration: {type(e).__name__}: {e}")
    try:
        server = Server(app, args.port, args.verbose)
    except OSError as e:
        raise SystemExit(f"appserver: cannot listen on 127.0.0.1:{args.port}: {e.strerror}")

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    if args.exit_with_parent:
        parent = os.getppid()

        def watch():
            while not stop.wait(0.5):
                if os.getppid() != parent:
                    stop.set()
        threading.Thread(target=watch, daemon=True).start()

    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    thread.start()
    print(f"PORT {server.port}", flush=True)
    while not stop.wait(1.0):
        pass
    server.stop()
    thread.join(5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
