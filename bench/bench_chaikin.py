"""Chaikin smoothing: trackgeom against the same formula vectorised with NumPy.

5 passes over a 10^5-point path (3.2 * 10^6 result points). The NumPy version rounds each
product on its own as trackgeom does, so the two results are compared for equality.
"""

import numpy as np

import trackgeom
from common import best_of, header, row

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

    header(f"Chaikin smoothing, {PASSES} passes over {N} points (ratio: time / NumPy's)")
    t_numpy = best_of(lambda: chaikin_numpy(points, PASSES))
    row("NumPy", t_numpy)
    row(
        "trackgeom smoothed_path_chaikin",
        best_of(lambda: path.smoothed_path_chaikin(PASSES)),
        t_numpy,
    )
    # With the result as an array, as a NumPy user would hold it.
    row(
        "trackgeom smoothed_path_chaikin + points_np",
        best_of(lambda: path.smoothed_path_chaikin(PASSES).points_np),
        t_numpy,
    )


if __name__ == "__main__":
    main()
