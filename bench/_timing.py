"""Small timing helpers shared by the benchmark scripts."""

import time


def best_of(fn, repeat=5, number=1):
    """Best wall time of `repeat` runs of `number` calls of fn, in seconds per call."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - start) / number)
    return best


def report(name, ours, theirs, other="NumPy"):
    print(
        f"{name}: trackgeom {ours * 1e3:9.2f} ms | {other} {theirs * 1e3:9.2f} ms | "
        f"trackgeom/{other} time ratio {ours / theirs:6.3f} ({theirs / ours:.1f}x)"
    )
