"""Curvature from noisy fixes: trackgeom.curvature.curvature_along against SciPy's
Savitzky-Golay filter and SciPy's smoothing spline (CPython; SciPy has no PyPy 3.9 wheels).

Accuracy: a course of straights, arcs and clothoids (the one of tests/course.py) with 0.1 m of
noise; trackgeom on fixes every 0.5 to 1.5 m, Savitzky-Golay on fixes every metre (it needs even
spacing) at its best window and order, the spline (make_smoothing_spline, smoothing chosen by
generalised cross-validation) on the uneven fixes over the chord length. RMS error against the
true curvature, mean of 5 draws. Speed: CPU time for 10^6 points (the spline: 2000 points, times 500).
"""

import sys
import time
from pathlib import Path

import numpy as np

from common import best_of, cpu_medians, header, row
from trackgeom import Path2D
from trackgeom.curvature import curvature_along

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from course import sample  # noqa: E402

try:
    from scipy.interpolate import make_smoothing_spline
    from scipy.signal import savgol_filter
except ImportError:
    savgol_filter = None


def savgol_curvature(points, window, order):
    d = [savgol_filter(points[:, c], window, order, deriv=n) for c in (0, 1) for n in (1, 2)]
    return (d[0] * d[3] - d[2] * d[1]) / (d[0] ** 2 + d[2] ** 2) ** 1.5


def spline_curvature(points):
    s = np.r_[0.0, np.cumsum(np.hypot(*np.diff(points, axis=0).T))]
    fx, fy = make_smoothing_spline(s, points[:, 0]), make_smoothing_spline(s, points[:, 1])
    x1, x2, y1, y2 = fx(s, 1), fx(s, 2), fy(s, 1), fy(s, 2)
    return (x1 * y2 - y1 * x2) / (x1 * x1 + y1 * y1) ** 1.5


def rms(estimate, truth, margin=15):
    return float(np.sqrt(np.mean((estimate[margin:-margin] - truth[margin:-margin]) ** 2)))


def main():
    header("curvature RMS error (1/m) on a course with 0.1 m noise, mean of 5 draws")
    results = {}
    for seed in range(5):
        rng = np.random.default_rng(seed)
        points, truth = sample(rng)
        even, even_truth = sample(rng, spacing=1.0)
        for scale in (15.0, 20.0, 25.0):
            results.setdefault(f"trackgeom curvature_along, scale {scale:g} m, uneven", []).append(
                rms(curvature_along(Path2D(points=points), scale), truth)
            )
        results.setdefault("Path2D.curvature (over the point index), uneven", []).append(
            rms(Path2D(points=points).curvature_np, truth)
        )
        if savgol_filter is not None:
            best = min(
                (rms(savgol_curvature(even, w, o), even_truth), w, o)
                for w in (11, 15, 17, 21, 25, 31)
                for o in (2, 3)
            )
            results.setdefault("SciPy savgol_filter, best window, even 1 m", []).append(best[0])
            results.setdefault("SciPy make_smoothing_spline (GCV), uneven", []).append(
                rms(spline_curvature(points), truth)
            )
    for label, values in results.items():
        print(f"  {label:<56s} {np.mean(values):.5f}")

    cpu = time.process_time
    n = 1_000_000
    rng = np.random.default_rng(9)
    t = np.arange(n, dtype=float)
    points = np.c_[t, 50.0 * np.sin(t / 200.0)] + rng.normal(0.0, 0.1, (n, 2))
    path = Path2D(points=points)
    header(
        f"curvature of {n} points, 1 m apart, median CPU time (ratio: time / trackgeom's at scale 20 m)"
    )
    fns = {
        "trackgeom curvature_along, scale 20 m": lambda: curvature_along(path, 20.0),
        "trackgeom curvature_along, scale 10 m": lambda: curvature_along(path, 10.0),
    }
    if savgol_filter is not None:
        fns["SciPy savgol_filter, window 21 (4 filters)"] = lambda: savgol_curvature(points, 21, 3)
    times = cpu_medians(fns, repeat=7)
    ours = times["trackgeom curvature_along, scale 20 m"]
    for label, seconds in times.items():
        row(label, seconds, ours)
    if savgol_filter is None:
        print("  SciPy is not installed: no comparison")
        return
    # The spline is far slower (about a millisecond a point with its cross-validation): timed on
    # 2000 points and scaled by 500 (its cost grows at least linearly).
    small = points[:2_000]
    spline = best_of(lambda: spline_curvature(small), repeat=1, clock=cpu)
    row("SciPy make_smoothing_spline, 2000 points x 500", spline * 500, ours)


if __name__ == "__main__":
    main()
