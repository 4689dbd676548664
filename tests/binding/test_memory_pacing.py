"""Native memory of dropped paths comes back while a program runs: on CPython at once, on PyPy
through the collections the binding starts (the pacing policy in the binding's host layer)."""

from __future__ import annotations

import platform
import subprocess
import sys

import pytest

# A fresh interpreter replaces one large path by the next; it prints the growth of its peak
# resident size over the loop, in path sizes. The input is made first, outside the measurement.
CHILD = """
import sys
import numpy as np
from trackgeom import Path2D

def high_water():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) * 1024

n, loops = int(sys.argv[1]), int(sys.argv[2])
t = np.linspace(0.0, 10.0, n)
points = np.column_stack([t, np.sin(t)])
base = high_water()
path = None
for _ in range(loops):
    path = Path2D(points)
    path.length  # the path lengths: 8 more bytes per point
print((high_water() - base) / (24 * n))
"""

# CPython frees a dropped path at once, so the old and the new path are all that is ever live.
# PyPy frees it in a collection, which the binding starts before a new large path once
# collections have been rare for their cost: the old path, the new one, and at times one that the
# last collection came too early for (3.2 to 3.5 paths measured; the bound leaves a margin for
# timing on a busy machine).
PEAK_IN_PATHS = {"CPython": 2.0, "PyPy": 4.5}


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/status")
def test_replacing_a_large_path_holds_a_few_paths_at_most(tmp_path):
    pytest.importorskip("numpy")
    # 1.5 million points: 36 MB a path, 40 of them in turn.
    out = subprocess.run(
        [sys.executable, "-c", CHILD, "1500000", "40"],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        check=True,
    )
    peak = float(out.stdout)
    assert peak <= PEAK_IN_PATHS[platform.python_implementation()], out.stdout
