#!/usr/bin/env python3
"""Writes a reference client folder for tests: about N files in nested
folders with mixed-case names, deterministic for a seed, covered by the
emulator's default resource description. Prints the relative paths written.
"""

import argparse
import datetime
import os
import random
import sys

# Files of fixed size, for chunked transfer (100000 bytes per chunk).
SPECIAL = [("Data/Big/Exact100000.bin", 100000), ("Data/Big/Exact200000.bin", 200000),
           ("Data/Big/Odd250001.BIN", 250001), ("Forms/Empty.frm", 0)]
FIXED = ["Corvane", "updater", "HostBridge.dll", "Tav2Clnt.ini", "Local.INI", "Vestril.bat",
         "ReadMe.txt", "Docs/Руководство пользователя.pdf", "Docs/Release Notes.TXT"]
STEMS = ["Grid", "report", "Calc", "bUdget", "Ledger", "plan", "Acct", "Saldo", "forms", "Tree",
         "Print", "Export", "import", "Bank", "Doc", "Main", "VIEW", "edit", "List", "Chart"]
OCX_EXT = [".ocx", ".OCX", ".Ocx"]
FOLDERS = {
    # top folder: (sub-folder names, extensions, max depth below the top folder)
    "Reports": (["Sales", "BUDGET", "archive"], [".frx", ".FRX"], 1),
    "Forms": (["Main", "dialogs", "Dialogs2", "Lookup"], [".frm", ".DFM", ".xml"], 2),
    "Data": (["Dict", "REGIONS", "Rates", "old"], [".dat", ".XML", ".csv", ".Txt"], 3),
}


def content(rng: random.Random, size: int) -> bytes:
    return rng.randbytes(size)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True)
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    rng = random.Random(args.seed)

    planned: dict[str, int] = {}

    def plan(path: str, size: int):
        if path.lower() not in {p.lower() for p in planned}:
            planned[path] = size

    for path in FIXED:
        plan(path, rng.randint(1, 30000))
    for path, size in SPECIAL:
        plan(path, size)
    for i in range(12):
        plan(rng.choice(STEMS) + str(i) + rng.choice(OCX_EXT), rng.randint(1, 60000))
    for i in range(6):
        plan(rng.choice(STEMS) + str(i) + rng.choice([".bpl", ".BPL"]), rng.randint(1, 60000))
    tops = list(FOLDERS)
    guard = 0
    while len(planned) < args.files and guard < args.files * 20:
        guard += 1
        top = rng.choice(tops)
        subs, exts, depth = FOLDERS[top]
        parts = [top] + [rng.choice(subs) for _ in range(rng.randint(0, depth))]
        name = f"{rng.choice(STEMS)}{rng.randint(0, 999)}{rng.choice(exts)}"
        plan("/".join(parts + [name]), rng.choice([rng.randint(0, 2000), rng.randint(2000, 40000)]))

    base = datetime.datetime(2024, 3, 1, 9, 30, 0)
    written = []
    for index, (path, size) in enumerate(sorted(planned.items())):
        full = os.path.join(args.out, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content(rng, size))
        when = base + datetime.timedelta(minutes=7 * index, milliseconds=rng.randint(0, 999))
        stamp = when.timestamp()
        os.utime(full, ns=(int(stamp * 1e9), int(stamp * 1e9)))
        written.append(path)
    sys.stdout.write("".join(p + "\n" for p in written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
