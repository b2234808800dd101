#!/usr/bin/env python3
"""Writes the benchmark's reference folder: COUNT files below Data\\ that
together hold TOTAL MiB of incompressible bytes (sizes vary, deterministic)."""
import os
import random
import sys

folder, count, total_mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
weights = [rng.uniform(0.2, 1.8) for _ in range(count)]
total = total_mib * 1024 * 1024
sizes = [int(total * w / sum(weights)) for w in weights]
sizes[-1] += total - sum(sizes)
for i, size in enumerate(sizes):
    path = os.path.join(folder, "Data", f"set{i % 10}", f"file{i:04d}.bin")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        while size > 0:
            block = min(size, 1 << 20)
            f.write(rng.randbytes(block))
            size -= block
