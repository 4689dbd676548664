"""Input conversion: a Path2D from a (10**6, 2) float64 array, then its cumulative length, against
NumPy's own hypot/diff/cumsum pipeline on the same array."""

import numpy as np

from common import best_of, header, row
from trackgeom import Path2D


def numpy_lengths(points):
    d = np.diff(points, axis=0)
    out = np.empty(len(points))
    out[0] = 0.0
    np.cumsum(np.hypot(d[:, 0], d[:, 1]), out=out[1:])
    return out


def main(n=10**6):
    header(f"conversion, {n} points")
    rng = np.random.default_rng(0)
    points = np.cumsum(rng.normal(size=(n, 2)), axis=0)
    assert np.allclose(Path2D(points).path_length_per_point_np, numpy_lengths(points))

    t_numpy = best_of(lambda: numpy_lengths(points))
    t_path = best_of(lambda: Path2D(points).path_length_per_point_np)
    t_build = best_of(lambda: Path2D(points))
    t_xy = best_of(lambda: Path2D(x=points[:, 0].copy(), y=points[:, 1].copy()).path_length_per_point_np)
    row("numpy hypot(diff) + cumsum", t_numpy)
    row("Path2D(points).path_length_per_point_np", t_path, t_numpy)
    row("  of which Path2D(points)", t_build, t_numpy)
    row("Path2D(x=, y=).path_length_per_point_np", t_xy, t_numpy)
    small = points[:1000].tolist()
    row("Path2D(list of 1000 points)", best_of(lambda: Path2D(small), number=20))


if __name__ == "__main__":
    main()
