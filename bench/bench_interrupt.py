"""Ctrl-C latency: seconds from SIGINT to KeyboardInterrupt in long calls.

Each call of the interrupt tests (tests/binding/test_interrupt.py) runs in a child interpreter, which gets
SIGINT 0.3 s into the call; the child notes when KeyboardInterrupt reaches it. Several rounds per
call; the median and the worst are shown. Without the checks inside the long loops, the delay is
the rest of the call (seconds). Then the longest stretch of CPU time in which the elastic band
does not look for Ctrl-C, sampled with a CPU timer (TRACKGEOM_BENCH_BAND_POINTS points, 10^6 by
default).
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from common import header  # noqa: E402
from test_interrupt import CASES, interrupt_latency, longest_stretch, noisy_lane  # noqa: E402

ROUNDS = int(os.environ.get("TRACKGEOM_BENCH_ROUNDS", "3"))


def main():
    header(f"Ctrl-C latency, SIGINT 0.3 s into the call, {ROUNDS} rounds")
    worst_all = 0.0
    for name, (setup, call) in CASES.items():
        latencies = [interrupt_latency(setup, call) for _ in range(ROUNDS)]
        worst_all = max(worst_all, max(latencies))
        print(
            f"  {name:<24s} median {statistics.median(latencies) * 1e3:8.1f} ms   worst {max(latencies) * 1e3:8.1f} ms"
        )
    print(f"  worst over all calls: {worst_all * 1e3:.1f} ms")

    from trackgeom import ElasticBandMethod, Path2D

    n = int(os.environ.get("TRACKGEOM_BENCH_BAND_POINTS", "1000000"))
    path = Path2D(points=noisy_lane(n))
    print(f"longest stretch without a Ctrl-C poll, CPU time, elastic band over {n} points:")
    for method in ("SquareBounds", "OrthogonalBounds"):
        kind = getattr(ElasticBandMethod, method)
        stretch = longest_stretch(lambda: path.smoothed_path_elastic_band(0.1, kind))
        print(f"  {method:<24s} {stretch * 1e3:8.1f} ms")


if __name__ == "__main__":
    main()
