"""Small timing helpers shared by the benchmarks."""

import platform
import statistics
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


def cpu_medians(fns, repeat=7):
    """Median CPU seconds (time.process_time) of each function in `fns` (a dict), which are run in
    turn, one call each per round, so that load from other processes falls on all of them alike."""
    times = {label: [] for label in fns}
    for _ in range(repeat):
        for label, fn in fns.items():
            start = time.process_time()
            fn()
            times[label].append(time.process_time() - start)
    return {label: statistics.median(t) for label, t in times.items()}


def header(title):
    print(f"== {title} ({platform.python_implementation()} {platform.python_version()})")


def row(label, seconds, reference=None):
    ratio = f"  {seconds / reference:6.2f}x" if reference else ""
    print(f"  {label:<48s} {seconds * 1e3:10.3f} ms{ratio}")
