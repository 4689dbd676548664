"""Small timing helpers shared by the benchmarks."""

import platform
import time


def best_of(fn, repeat=7, number=1, clock=time.perf_counter, before=None):
    """Best time of `repeat` runs of `number` calls of fn, in seconds per call, by `clock` (wall
    time unless told otherwise); `before`, when given, runs untimed ahead of each run."""
    best = float("inf")
    for _ in range(repeat):
        if before is not None:
            before()
        start = clock()
        for _ in range(number):
            fn()
        best = min(best, (clock() - start) / number)
    return best


def header(title):
    print(f"== {title} ({platform.python_implementation()} {platform.python_version()})")


def row(label, seconds, reference=None):
    ratio = f"  {seconds / reference:6.2f}x" if reference else ""
    print(f"  {label:<48s} {seconds * 1e3:10.3f} ms{ratio}")
