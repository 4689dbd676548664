"""Locating points along a path (trackgeom.frenet) next to what a user would write instead.

    python bench/bench_frenet.py [--repeat N] [--quick]

1. 10^5 points near a 10^4-vertex path, each located (station and distance), frame and index
   build included, after checking that the answers agree:
   - trackgeom: FrenetFrame(path).locate(points);
   - Shapely 2 (CPython): a prepared LineString's vectorised line_locate_point + distance;
   - Shapely 2: an STRtree over the segments, query_nearest, then the foot point in NumPy;
   - NumPy brute force over all segments (where Shapely does not install, e.g. PyPy: on a
     subset of the points, per point);
   - Path2D.path_length_from_point called in a loop (on a subset, per point).
2. Scaling: 10^5 queries on paths of 10^3 to 10^6 points: time per query and its slope.
3. to_cartesian and values_at of 10^6 stations, as a multiple of a NumPy copy of their input.
4. Memory per path point and build time at 10^6 points.

Times are CPU times (time.process_time), the median of --repeat runs.
"""

import argparse
import platform
import statistics
import sys
import time

import numpy as np

import trackgeom
from trackgeom.frenet import FrenetFrame

try:
    import shapely
except ImportError:  # e.g. PyPy, where no Shapely wheel installs
    shapely = None


def cpu_time(fn, repeat):
    """Median CPU seconds of `repeat` calls, and the last result."""
    times, result = [], None
    for _ in range(repeat):
        start = time.process_time()
        result = fn()
        times.append(time.process_time() - start)
    return statistics.median(times), result


def lane(n, rng, step=2.0):
    """A recorded-looking reference line: gentle curves, UTM-sized coordinates."""
    heading = np.cumsum(rng.normal(0.0, 0.03, n)) + np.cumsum(0.02 * np.sin(np.arange(n) / 300.0))
    xy = np.cumsum(step * np.column_stack([np.cos(heading), np.sin(heading)]), axis=0)
    return xy + np.array([5.0e5, 5.4e6])


def fixes_near(path, n, rng, sigma=3.0):
    """GPS-like fixes: points of the path with noise, in time order."""
    picks = np.sort(rng.integers(0, len(path) - 1, n))
    between = rng.random((n, 1))
    return path[picks] + between * (path[picks + 1] - path[picks]) + rng.normal(0.0, sigma, (n, 2))


# ---- what a user writes instead ------------------------------------------------------------------


def shapely_prepared(coords, queries):
    line = shapely.LineString(coords)
    shapely.prepare(line)
    points = shapely.points(queries)
    return shapely.line_locate_point(line, points), shapely.distance(line, points)


def shapely_strtree(coords, queries):
    a, b = coords[:-1], coords[1:]
    tree = shapely.STRtree(shapely.linestrings(np.stack([a, b], axis=1)))
    hit, k = tree.query_nearest(shapely.points(queries), all_matches=False)
    segment = np.empty(len(queries), dtype=np.int64)
    segment[hit] = k
    ab = b - a
    length = np.hypot(ab[:, 0], ab[:, 1])
    stations = np.concatenate([[0.0], np.cumsum(length)])
    a_k, ab_k = a[segment], ab[segment]
    t = np.clip(((queries - a_k) * ab_k).sum(axis=1) / (length[segment] ** 2), 0.0, 1.0)
    foot = a_k + t[:, None] * ab_k
    return stations[segment] + t * length[segment], np.hypot(*(queries - foot).T)


def numpy_brute_force(coords, queries, chunk=256):
    a, ab = coords[:-1], np.diff(coords, axis=0)
    length2 = (ab**2).sum(axis=1)
    stations = np.concatenate([[0.0], np.cumsum(np.sqrt(length2))])
    s, distance = np.empty(len(queries)), np.empty(len(queries))
    for i in range(0, len(queries), chunk):
        q = queries[i : i + chunk, None, :]
        t = np.clip(((q - a) * ab).sum(axis=2) / length2, 0.0, 1.0)
        gap = q - (a + t[..., None] * ab)
        dist2 = (gap**2).sum(axis=2)
        k = dist2.argmin(axis=1)
        rows = np.arange(len(k))
        s[i : i + chunk] = stations[k] + t[rows, k] * np.sqrt(length2[k])
        distance[i : i + chunk] = np.sqrt(dist2[rows, k])
    return s, distance


def agreement(s, distance, ref_s, ref_distance, tol=1e-6):
    same = (np.abs(s - ref_s) <= tol * np.maximum(1.0, np.abs(ref_s))) & (
        np.abs(distance - ref_distance) <= tol
    )
    return int(same.sum())


# ---- the sections --------------------------------------------------------------------------------


def versus_others(args, rng):
    n_path, n_q = args.path_points, args.queries
    coords = lane(n_path, rng)
    queries = fixes_near(coords, n_q, rng)
    print(f"\n1. {n_q} fixes near a {n_path}-vertex path (build included)")

    def ours():
        where = FrenetFrame(coords).locate(queries)
        return where.s, where.distance

    t_ours, (s, distance) = cpu_time(ours, args.repeat)
    rows = [("trackgeom FrenetFrame + locate", t_ours, n_q, None)]
    subset = min(n_q, 2000)
    if shapely is not None:
        t_prep, (ps, pd) = cpu_time(
            lambda: shapely_prepared(coords, queries), max(1, args.repeat // 2)
        )
        t_tree, (ts, td) = cpu_time(lambda: shapely_strtree(coords, queries), args.repeat)
        rows += [
            (
                "shapely prepared line_locate_point + distance",
                t_prep,
                n_q,
                agreement(s, distance, ps, pd),
            ),
            (
                "shapely STRtree.query_nearest + NumPy foot",
                t_tree,
                n_q,
                agreement(s, distance, ts, td),
            ),
        ]
    t_np, (ns, nd) = cpu_time(lambda: numpy_brute_force(coords, queries[:subset]), 1)
    rows.append(
        (
            f"NumPy brute force ({subset} fixes)",
            t_np,
            subset,
            agreement(s[:subset], distance[:subset], ns, nd),
        )
    )
    path = trackgeom.Path2D(points=coords)
    path.path_length_from_point(queries[0].tolist())  # the length cache, outside the timing
    listed = queries[:subset].tolist()
    t_loop, loop_s = cpu_time(lambda: [path.path_length_from_point(q) for q in listed], 1)
    same = sum(1 for a, b in zip(loop_s, s[:subset]) if a is not None and abs(a - b) <= 1e-6)
    rows.append((f"Path2D.path_length_from_point loop ({subset})", t_loop, subset, same))

    per_ours = t_ours / n_q
    for name, seconds, count, agree in rows:
        per = seconds / count
        agreed = "" if agree is None else f"  agree {agree}/{count}"
        print(f"  {name:<48} {per * 1e6:9.3f} us/fix  {per / per_ours:8.1f}x{agreed}")


def scaling(args, rng):
    print(f"\n2. scaling: {args.queries} fixes, time per fix (build separate)")
    sizes = [10**k for k in range(3, 7)] if not args.quick else [10**3, 10**4, 10**5]
    per_query = []
    for n in sizes:
        coords = lane(n, rng)
        queries = fixes_near(coords, args.queries, rng)
        build, frame = cpu_time(lambda: FrenetFrame(coords), args.repeat)
        t, _ = cpu_time(lambda: frame.locate(queries), args.repeat)
        shuffled = queries[rng.permutation(len(queries))]
        t_random, _ = cpu_time(lambda: frame.locate(shuffled), args.repeat)
        per_query.append((t / args.queries, t_random / args.queries))
        print(
            f"  n = {n:>8}: {t / args.queries * 1e6:7.3f} us/fix in time order, "
            f"{t_random / args.queries * 1e6:7.3f} us/fix shuffled; build {build * 1e3:8.2f} ms"
        )
    x = np.log10(np.array(sizes, dtype=float))
    for label, column in (("time order", 0), ("shuffled", 1)):
        y = np.array([p[column] for p in per_query]) * 1e6
        slope = np.polyfit(x, y, 1)[0]
        exponent = np.polyfit(x, np.log10(y), 1)[0]
        print(
            f"  {label}: {slope:+.3f} us per tenfold n (log n growth); "
            f"log-log slope {exponent:+.3f} (1 would be linear in n)"
        )


def stations_back(args, rng):
    n = 10**6 if not args.quick else 10**5
    coords = lane(10**5, rng)
    frame = FrenetFrame(coords)
    s = np.sort(rng.uniform(0.0, frame.length, n))
    d = rng.normal(0.0, 3.0, n)
    values = rng.normal(size=len(coords))
    print(f"\n3. to_cartesian and values_at of {n} stations on a 10^5-point path")
    both = np.concatenate([s, d])
    shuffled = s[rng.permutation(n)]
    # Each call next to a NumPy copy of the stations (and offsets) it takes, the two timed in turn.
    calls = [
        ("to_cartesian, stations in order", lambda: frame.to_cartesian(s, d), both),
        ("to_cartesian, stations shuffled", lambda: frame.to_cartesian(shuffled, d), both),
        ("values_at, stations in order", lambda: frame.values_at(s, values), s),
        ("values_at, stations shuffled", lambda: frame.values_at(shuffled, values), s),
    ]
    for label, call, same_bytes in calls:
        copies, times = [], []
        for _ in range(args.repeat * 3):
            copies.append(cpu_time(same_bytes.copy, 1)[0])
            times.append(cpu_time(call, 1)[0])
        t_copy, t = statistics.median(copies), statistics.median(times)
        print(
            f"  {label:<34} {t * 1e3:8.2f} ms  {t / t_copy:6.1f}x a copy of its "
            f"{same_bytes.nbytes / 2**20:.1f} MiB of input ({t_copy * 1e3:.2f} ms)"
        )


def size_and_build(args, rng):
    n = 10**6 if not args.quick else 10**5
    coords = lane(n, rng)
    build, frame = cpu_time(lambda: FrenetFrame(coords), args.repeat)
    native = frame._index.native_bytes
    print(
        f"\n4. a {n}-point path: build {build * 1e3:.1f} ms; native memory {native / n:.1f} bytes "
        f"per point, {native / n - 16:.1f} beyond the points' own 16"
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--path-points", type=int, default=10_000)
    parser.add_argument("--queries", type=int, default=100_000)
    parser.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke test")
    args = parser.parse_args()
    if args.quick:
        args.queries, args.path_points, args.repeat = 10_000, 2_000, 1
    rng = np.random.default_rng(2024)
    others = (
        f"shapely {shapely.__version__} (GEOS {shapely.geos_version_string})"
        if shapely
        else "no shapely"
    )
    print(
        f"{platform.python_implementation()} {sys.version.split()[0]}, numpy {np.__version__}, {others}"
    )
    versus_others(args, rng)
    scaling(args, rng)
    stations_back(args, rng)
    size_and_build(args, rng)


if __name__ == "__main__":
    main()
