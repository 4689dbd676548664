"""Small timing helpers shared by the benchmarks."""

import platform
import time


def best_of(fn, repeat=7, number=1):
    """Best wall time of `repeat` runs of `number` calls of fn, in seconds per call."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - start) / number)
    return best


def header(title):
    print(f"== {title} ({platform.python_implementation()} {platform.python_version()})")


def row(label, seconds, reference=None):
    ratio = f"  {seconds / reference:6.2f}x" if reference else ""
    print(f"  {label:<48s} {seconds * 1e3:10.3f} ms{ratio}")
