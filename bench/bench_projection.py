"""Projection and sub-path timings of trackgeom next to Shapely on the same inputs.

    python bench/bench_projection.py [--repeat N]

Projection: 10^4 queries of path_length_from_point against a 10^4-point path, compared with
Shapely's line_locate_point called once per point and once on the whole array of points.
Sub-path: sub_path on a 10^6-point path, compared with shapely.ops.substring (given the two
distances along the line, and also including the two projections that find them).
Each figure is the best of --repeat runs.
"""

import argparse
import sys

import numpy as np
import shapely
import shapely.ops

import trackgeom
from common import best_of


def wandering_path(n, rng):
    heading = np.cumsum(0.05 * rng.standard_normal(n))
    return np.column_stack([np.cumsum(np.cos(heading)), np.cumsum(np.sin(heading))])


def timed(repeat, fn):
    """Best time of `repeat` runs of fn, and what fn gives."""
    return best_of(fn, repeat), fn()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--path-points", type=int, default=10_000)
    parser.add_argument("--queries", type=int, default=10_000)
    parser.add_argument("--long-path-points", type=int, default=1_000_000)
    args = parser.parse_args()
    rng = np.random.default_rng(2024)

    print(
        f"{sys.implementation.name} {sys.version.split()[0]}, numpy {np.__version__}, "
        f"shapely {shapely.__version__} (GEOS {shapely.geos_version_string})"
    )

    # ---- projection -------------------------------------------------------------------------
    coords = wandering_path(args.path_points, rng)
    picks = rng.integers(0, args.path_points - 1, args.queries)
    queries = coords[picks] + 0.5 * rng.standard_normal((args.queries, 2))
    query_list = queries.tolist()

    path = trackgeom.Path2D(coords.tolist())
    path.path_length_from_point(query_list[0])  # fill the length cache outside the timing
    line = shapely.LineString(coords)
    query_points = shapely.points(queries)

    t_ours, ours = timed(args.repeat, lambda: [path.path_length_from_point(q) for q in query_list])
    t_each, theirs = timed(args.repeat, lambda: [line.line_locate_point(p) for p in query_points])
    t_vec, _ = timed(args.repeat, lambda: shapely.line_locate_point(line, query_points))

    # Both give the distance along the path to the nearest foot point; they differ only where the
    # nearest point is a vertex (Shapely takes it, a projection here needs a perpendicular foot)
    # or past an end (None here, the end's distance in Shapely).
    agree = sum(1 for a, b in zip(ours, theirs) if a is not None and abs(a - b) <= 1e-6)
    n_q = args.queries
    print(
        f"\nprojection: {n_q} queries on a {args.path_points}-point path "
        f"({agree} of {n_q} results equal Shapely's within 1e-6)"
    )
    rows = [
        ("trackgeom path_length_from_point, per point", t_ours),
        ("shapely line_locate_point, per point", t_each),
        ("shapely line_locate_point, vectorised", t_vec),
    ]
    for name, t in rows:
        print(f"  {name:<46} {t / n_q * 1e6:9.2f} us/query   x{t / t_ours:6.2f} of trackgeom")

    # ---- sub-path ---------------------------------------------------------------------------
    long_coords = wandering_path(args.long_path_points, rng)
    long_path = trackgeom.Path2D(long_coords.tolist())
    long_line = shapely.LineString(long_coords)
    n_long = args.long_path_points
    i0, i1 = n_long // 5, 4 * n_long // 5
    start = ((long_coords[i0] + long_coords[i0 + 1]) / 2 + [0.0, 0.01]).tolist()
    end = ((long_coords[i1] + long_coords[i1 + 1]) / 2 + [0.0, -0.01]).tolist()
    d0, d1 = long_path.path_length_from_point(start), long_path.path_length_from_point(end)
    start_point, end_point = shapely.Point(start), shapely.Point(end)

    t_sub, ours_sub = timed(args.repeat, lambda: long_path.sub_path(start, end))
    t_substring, theirs_sub = timed(args.repeat, lambda: shapely.ops.substring(long_line, d0, d1))

    def substring_with_projection():
        a = long_line.line_locate_point(start_point)
        b = long_line.line_locate_point(end_point)
        return shapely.ops.substring(long_line, a, b)

    t_substring_proj, _ = timed(args.repeat, substring_with_projection)
    print(
        f"\nsub-path: {i1 - i0 + 2} of {n_long} points (trackgeom {len(ours_sub.x)} points, "
        f"Shapely {shapely.get_num_coordinates(theirs_sub)})"
    )
    rows = [
        ("trackgeom sub_path(start, end)", t_sub),
        ("shapely.ops.substring(line, d0, d1)", t_substring),
        ("shapely line_locate_point x2 + substring", t_substring_proj),
    ]
    for name, t in rows:
        print(f"  {name:<46} {t * 1e3:9.2f} ms         x{t / t_sub:6.2f} of trackgeom")


if __name__ == "__main__":
    main()
