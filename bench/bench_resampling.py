"""Resampling speed: trackgeom against NumPy (linear) and SciPy (cubic) on the same inputs.

An n-point curved path is resampled to n evenly spaced path-length positions, for n = 10^4,
10^5 and 10^6. Every contender gets the cumulative path length ready made (trackgeom keeps it
cached on the path):

- linear: trackgeom `InterpolationMethod.Linear` against `np.interp` on x and on y;
- cubic: trackgeom `InterpolationMethod.Cubic` against SciPy's `CubicHermiteSpline` built on the
  same keys (with the leading key at -1 and the two trailing keys) and the same Catmull-Rom
  tangents, evaluated for x and y in one call.

Prints the best of a few runs in milliseconds and the ratio trackgeom / other (below 1 means
trackgeom is faster), plus the largest difference between the results as a sanity check.

    python bench/bench_resampling.py [--repeat N]
"""

import argparse

import numpy as np

from common import best_of
from trackgeom import InterpolationMethod, Path2D, ResamplingMethod

try:
    from scipy.interpolate import CubicHermiteSpline
except ImportError:  # SciPy is optional: the cubic comparison is skipped
    CubicHermiteSpline = None


def timed(repeat, fn):
    """Best time of `repeat` runs of fn in milliseconds, and what fn gives."""
    return best_of(fn, repeat) * 1e3, fn()


def curved_path(n):
    i = np.arange(n, dtype=np.float64)
    x = i * 0.1 + np.sin(i * 0.001) * 3.0
    y = np.cos(i * 0.0007) * 50.0
    return x, y


def numpy_linear(s, x, y, n):
    positions = np.linspace(0.0, s[-1], n)
    return np.column_stack((np.interp(positions, s, x), np.interp(positions, s, y)))


def scipy_cubic(s, x, y, n):
    # Keys as the resampler builds them, and the Catmull-Rom slope at every inner key: the chord
    # between its two neighbours.
    t = np.concatenate(([-1.0], s, [s[-1] + 0.01, s[-1] + 0.02]))
    v = np.column_stack((x, y))
    v = np.concatenate((v[:1], v, v[-1:], v[-1:]))
    slope = np.zeros_like(v)
    slope[1:-1] = (v[2:] - v[:-2]) / (t[2:] - t[:-2])[:, None]
    spline = CubicHermiteSpline(t, v, slope)
    return spline(np.linspace(0.0, s[-1], n))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    print(
        f"{'n':>8} {'kind':>7} {'trackgeom ms':>13} {'other':>22} {'other ms':>9} {'ratio':>6} {'max diff':>9}"
    )
    for n in (10**4, 10**5, 10**6):
        x, y = curved_path(n)
        path = Path2D(x=x, y=y)
        s = path.path_length_per_point_np  # fills the path's cache, shared by every run below
        method = ResamplingMethod.by_number_points(n)
        repeat = max(2, args.repeat if n < 10**6 else min(args.repeat, 3))

        ours, resampled = timed(
            repeat, lambda: path.resampled_path(method, InterpolationMethod.Linear)
        )
        theirs, expected = timed(repeat, lambda: numpy_linear(s, x, y, n))
        diff = np.abs(resampled.points_np - expected).max()
        print(
            f"{n:>8} {'linear':>7} {ours:>13.2f} {'np.interp':>22} {theirs:>9.2f} {ours / theirs:>6.2f} {diff:>9.1e}"
        )

        if CubicHermiteSpline is None:
            print(f"{n:>8} {'cubic':>7}  SciPy is not installed: skipped")
            continue
        ours, resampled = timed(
            repeat, lambda: path.resampled_path(method, InterpolationMethod.Cubic)
        )
        theirs, expected = timed(repeat, lambda: scipy_cubic(s, x, y, n))
        diff = np.abs(resampled.points_np - expected).max()
        print(
            f"{n:>8} {'cubic':>7} {ours:>13.2f} {'CubicHermiteSpline':>22} {theirs:>9.2f} {ours / theirs:>6.2f} {diff:>9.1e}"
        )


if __name__ == "__main__":
    main()
