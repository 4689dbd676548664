"""Point order corruption detection on 10^6 points: trackgeom against NumPy."""

import numpy as np

import trackgeom
from common import best_of, header, row

N = 1_000_000
SUS_ANGLE = 2.8


def detect_numpy(x, y, sus_angle):
    heading = np.arctan2(np.diff(y), np.diff(x))
    d = np.abs(np.diff(heading))
    turn = np.where(d <= np.pi, d, np.abs(2.0 * np.pi - d))
    return (np.flatnonzero(turn >= sus_angle) + 1).tolist()


def main():
    rng = np.random.default_rng(7)
    x = np.arange(N, dtype=float) + rng.random(N) * 0.3
    y = rng.random(N) * 0.3
    # A few swapped neighbours: the path steps back there.
    for i in rng.choice(np.arange(10, N - 10), 200, replace=False):
        x[i], x[i + 1] = x[i + 1], x[i]
    path = trackgeom.Path2D(x=x, y=y)

    ours = path.detect_corrupted_point_order(SUS_ANGLE)
    theirs = detect_numpy(x, y, SUS_ANGLE)
    assert ours == theirs, "results differ"

    header(f"Point order corruption, {N} points, {len(ours)} suspicious (ratio: time / NumPy's)")
    t_numpy = best_of(lambda: detect_numpy(x, y, SUS_ANGLE))
    row("NumPy detection", t_numpy)
    row("trackgeom detect_corrupted_point_order", best_of(lambda: path.detect_corrupted_point_order(SUS_ANGLE)), t_numpy)
    row("trackgeom repair_corrupted_point_order", best_of(lambda: path.repair_corrupted_point_order(SUS_ANGLE), repeat=3))


if __name__ == "__main__":
    main()
