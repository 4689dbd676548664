"""Chaikin smoothing: trackgeom against the same formula vectorised with NumPy.

5 passes over a 10^5-point path (3.2 * 10^6 result points). The NumPy version rounds each
product on its own as trackgeom does, so the two results are compared for equality.
"""

import numpy as np

import trackgeom
from _timing import best_of, report

N = 100_000
PASSES = 5


def chaikin_numpy(points, passes):
    first, last = points[0].copy(), points[-1].copy()
    for _ in range(passes):
        p, q = points[:-1], points[1:]
        out = np.empty((2 * len(points), 2))
        out[0] = first
        out[1:-1:2] = 0.75 * p + 0.25 * q
        out[2:-1:2] = 0.25 * p + 0.75 * q
        out[-1] = last
        points = out
    return points


def main():
    t = np.linspace(0.0, 200.0, N)
    points = np.column_stack([t * 10.0, 5.0 * np.sin(t)])
    path = trackgeom.Path2D(points=points)

    ours = path.smoothed_path_chaikin(PASSES)
    theirs = chaikin_numpy(points, PASSES)
    assert np.array_equal(ours.points_np, theirs), "results differ"

    t_ours = best_of(lambda: path.smoothed_path_chaikin(PASSES))
    t_numpy = best_of(lambda: chaikin_numpy(points, PASSES))
    report(f"chaikin {PASSES} passes, {N} points", t_ours, t_numpy)
    # The result as an array, as a NumPy user would hold it.
    t_ours_np = best_of(lambda: path.smoothed_path_chaikin(PASSES).points_np)
    report(f"chaikin {PASSES} passes + points_np", t_ours_np, t_numpy)


if __name__ == "__main__":
    main()
