"""Point order corruption detection on 10^6 points: trackgeom against NumPy."""

import numpy as np

import trackgeom
from common import best_of, header, row

N = 1_000_000
SUS_ANGLE = 2.8


def detect_numpy(x, y, sus_angle):
    # A repeated point has no heading: each point turns from the last segment of non-zero length
    # that ends at or before it to the first one that starts at or after it.
    dx, dy = np.diff(x), np.diff(y)
    heading = np.arctan2(dy, dx)
    moving = (dx != 0) | (dy != 0)
    segments = np.arange(len(dx))
    into = np.maximum.accumulate(np.where(moving, segments, -1))[:-1]  # for points 1 .. n-2
    out_of = np.minimum.accumulate(np.where(moving, segments, len(dx))[::-1])[::-1][1:]
    valid = (into >= 0) & (out_of < len(dx))
    into, out_of = np.where(valid, into, 0), np.where(valid, out_of, 0)
    d = np.abs(heading[out_of] - heading[into])
    turn = np.where(d <= np.pi, d, np.abs(2.0 * np.pi - d))
    return (np.flatnonzero(valid & (turn >= sus_angle)) + 1).tolist()


def main():
    rng = np.random.default_rng(7)
    x = np.arange(N, dtype=float) + rng.random(N) * 0.3
    y = rng.random(N) * 0.3
    # A few swapped neighbours: the path steps back there.
    for i in rng.choice(np.arange(10, N - 10), 200, replace=False):
        x[i], x[i + 1] = x[i + 1], x[i]
    # Repeated points (1 in 100), as a receiver gives them while standing still.
    repeated = rng.choice(np.arange(1, N), N // 100, replace=False)
    x[repeated], y[repeated] = x[repeated - 1], y[repeated - 1]
    path = trackgeom.Path2D(x=x, y=y)

    ours = path.detect_corrupted_point_order(SUS_ANGLE)
    theirs = detect_numpy(x, y, SUS_ANGLE)
    assert ours == theirs, "results differ"

    header(f"Point order corruption, {N} points, {len(ours)} suspicious (ratio: time / NumPy's)")
    t_numpy = best_of(lambda: detect_numpy(x, y, SUS_ANGLE))
    row("NumPy detection", t_numpy)
    row(
        "trackgeom detect_corrupted_point_order",
        best_of(lambda: path.detect_corrupted_point_order(SUS_ANGLE)),
        t_numpy,
    )
    row(
        "trackgeom repair_corrupted_point_order",
        best_of(lambda: path.repair_corrupted_point_order(SUS_ANGLE), repeat=3),
    )


if __name__ == "__main__":
    main()
