"""Memory-bound operations against the machine's copy bandwidth and against NumPy.

For each workload this prints the best wall time, the time as a multiple of the bandwidth limit
(the least memory traffic the operation needs, at the copy bandwidth measured in the same run),
and, where NumPy has an equivalent, the ratio to NumPy's time (below 1: trackgeom is faster).

On PyPy, objects made by extension modules (paths, NumPy arrays) are freed only when the garbage
collector runs, which a loop of large calls rarely triggers; left alone, every call then touches
fresh memory and the figures measure the kernel's page faults. Each timed call is therefore
preceded by an untimed gc.collect() there (on CPython memory is freed as soon as it is dropped).

Copy bandwidth: np.copyto between two arrays of the workload's largest array size, timed like
the workloads (best of several runs, on PyPy after a collection), counted as bytes read plus
bytes written per second. Arrays of 8 to 16 MB partly stay in the last-level cache between runs,
which a collection undoes; on PyPy the bandwidth of warm arrays is printed as well.

Least traffic of a workload: every input read once, every array the result keeps (points, a
path's own x and y when it was built from them, a filled cache) written once, and a returned
NumPy array read from its source and written once. For n points (8n bytes a sequence):

  build from a (n, 2) array + path_length_per_point_np   read 16n, points 16n, cache 8n, array 16n
  build from x=, y= + path_length_per_point_np           read 16n, x and y 16n, points 16n,
                                                          cache 8n, array 16n
  linear resampling n -> n points + points_np            read lengths 8n and coordinates 16n,
                                                          points 16n, array 32n
  smoothed_path_chaikin(k) on n points                   read 16n, points 16 n 2^k
  detect_corrupted_point_order                           read 16n
  orientation_np of a fresh path                         read 16n, cache 8n, array 16n
  curvature_np of a fresh path                           read 16n (x and y), cache 8n, array 16n

With --cpu, every figure (the copy bandwidth too) is the process's CPU time instead of wall time:
on a machine shared with other work, the time spent waiting for a core is most of the noise.

    python bench/bench_bandwidth.py [--repeat N] [--cpu]
"""

import argparse
import gc
import math
import platform
import time

import numpy as np

from common import best_of as common_best_of
from common import header
from trackgeom import InterpolationMethod, Path2D, ResamplingMethod

N = 1_000_000
CHAIKIN_N = 100_000
CHAIKIN_PASSES = 5
SUS_ANGLE = 2.8


COLLECT = platform.python_implementation() == "PyPy"
CLOCK = time.perf_counter


def best_of(fn, repeat=7):
    """Best wall time of `repeat` calls of fn, in seconds (on PyPy after an untimed collection)."""
    return common_best_of(fn, repeat, clock=CLOCK, before=gc.collect if COLLECT else None)


def copy_bandwidth(nbytes, repeat, warm=False):
    """Bytes moved (read + written) per second by np.copyto on arrays of nbytes each, timed like
    the workloads (on PyPy after a collection) or, with warm=True, never after a collection."""
    src = np.ones(nbytes // 8)
    dst = np.empty_like(src)
    np.copyto(dst, src)
    if warm:
        return 2 * nbytes / common_best_of(lambda: np.copyto(dst, src), repeat * 3, clock=CLOCK)
    return 2 * nbytes / best_of(lambda: np.copyto(dst, src), repeat * 3)


def numpy_lengths(points):
    d = np.diff(points, axis=0)
    out = np.empty(len(points))
    out[0] = 0.0
    np.cumsum(np.sqrt(d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]), out=out[1:])
    return out


def numpy_detect(x, y, sus_angle):
    heading = np.arctan2(np.diff(y), np.diff(x))
    d = np.abs(np.diff(heading))
    turn = np.where(d <= np.pi, d, np.abs(2.0 * np.pi - d))
    return (np.flatnonzero(turn >= sus_angle) + 1).tolist()


def numpy_orientation(points):
    x, y = points[:, 0], points[:, 1]
    out = np.empty(len(points))
    out[1:-1] = np.arctan2(y[2:] - y[:-2], x[2:] - x[:-2])
    out[0] = math.atan2(y[1] - y[0], x[1] - x[0])
    out[-1] = math.atan2(y[-1] - y[-2], x[-1] - x[-2])
    return out


def time_on_fresh(make, read, repeat):
    """Best time of `read(obj)`, each run on a new object from `make` (made outside the timing)."""
    best = float("inf")
    for _ in range(repeat):
        obj = make()
        if COLLECT:
            gc.collect()
        start = CLOCK()
        read(obj)
        best = min(best, CLOCK() - start)
        del obj
    return best


def numpy_curvature(points):
    x1 = np.gradient(points[:, 0])
    y1 = np.gradient(points[:, 1])
    x2 = np.gradient(x1)
    y2 = np.gradient(y1)
    return (x1 * y2 - x2 * y1) / np.power(x1 * x1 + y1 * y1, 1.5)


def report(label, seconds, traffic, bandwidth, numpy_seconds=None):
    limit = traffic / bandwidth
    ratio = f"{seconds / numpy_seconds:8.2f}" if numpy_seconds else f"{'':>8}"
    print(f"  {label:<52s} {seconds * 1e3:9.2f} ms {seconds / limit:7.1f}x {ratio}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument(
        "--cpu", action="store_true", help="CPU time of the process instead of wall time"
    )
    args = parser.parse_args()
    r = args.repeat
    global CLOCK
    if args.cpu:
        CLOCK = time.process_time

    rng = np.random.default_rng(1)
    points = np.cumsum(rng.normal(size=(N, 2)), axis=0)
    x = points[:, 0].copy()
    y = points[:, 1].copy()

    header(
        f"memory-bound work, n = {N}"
        + (", gc.collect() before each timed call" if COLLECT else "")
        + (", CPU time" if args.cpu else "")
    )
    bw8 = copy_bandwidth(8 * N, r)
    bw16 = copy_bandwidth(16 * N, r)
    chaikin_out = CHAIKIN_N * 2**CHAIKIN_PASSES
    bw_chaikin = copy_bandwidth(16 * chaikin_out, r)
    print(
        f"  copy bandwidth: {bw8 / 1e9:.1f} GB/s (8 MB), {bw16 / 1e9:.1f} GB/s (16 MB), "
        f"{bw_chaikin / 1e9:.1f} GB/s ({16 * chaikin_out / 1e6:.0f} MB)"
    )
    if COLLECT:
        print(
            f"  warm copy bandwidth: {copy_bandwidth(8 * N, r, warm=True) / 1e9:.1f} GB/s (8 MB), "
            f"{copy_bandwidth(16 * N, r, warm=True) / 1e9:.1f} GB/s (16 MB)"
        )
    print(f"  {'workload':<52s} {'time':>12s} {'x limit':>8s} {'/ NumPy':>8s}")

    assert np.array_equal(Path2D(points).path_length_per_point_np, numpy_lengths(points))
    t_np_len = best_of(lambda: numpy_lengths(points), repeat=r)
    t = best_of(lambda: Path2D(points).path_length_per_point_np, repeat=r)
    report("Path2D((n,2) array).path_length_per_point_np", t, 56 * N, bw16, t_np_len)
    t = best_of(lambda: Path2D(x=x, y=y).path_length_per_point_np, repeat=r)
    report("Path2D(x=, y=).path_length_per_point_np", t, 72 * N, bw16, t_np_len)

    path = Path2D(points)
    s = path.path_length_per_point_np
    method = ResamplingMethod.by_number_points(N)

    def numpy_resample():
        positions = np.linspace(0.0, s[-1], N)
        return np.column_stack((np.interp(positions, s, x), np.interp(positions, s, y)))

    # np.interp rounds differently (the results agree to a few ulps, not bit for bit).
    assert np.allclose(
        path.resampled_path(method, InterpolationMethod.Linear).points_np, numpy_resample()
    )
    t_np = best_of(numpy_resample, repeat=r)
    t = best_of(lambda: path.resampled_path(method, InterpolationMethod.Linear).points_np, repeat=r)
    report("resampled_path(n points, Linear).points_np", t, 72 * N, bw16, t_np)

    small = Path2D(points[:CHAIKIN_N])
    t = best_of(lambda: small.smoothed_path_chaikin(CHAIKIN_PASSES), repeat=r)
    report(
        f"smoothed_path_chaikin({CHAIKIN_PASSES}), {CHAIKIN_N} points",
        t,
        16 * CHAIKIN_N + 16 * chaikin_out,
        bw_chaikin,
    )

    # Detection: a path going forward with a few swapped neighbours.
    dx = np.arange(N, dtype=float) + rng.random(N) * 0.3
    dy = rng.random(N) * 0.3
    for i in rng.choice(np.arange(10, N - 10), 200, replace=False):
        dx[i], dx[i + 1] = dx[i + 1], dx[i]
    detect_path = Path2D(x=dx, y=dy)
    assert detect_path.detect_corrupted_point_order(SUS_ANGLE) == numpy_detect(dx, dy, SUS_ANGLE)
    t_np = best_of(lambda: numpy_detect(dx, dy, SUS_ANGLE), repeat=r)
    t = best_of(lambda: detect_path.detect_corrupted_point_order(SUS_ANGLE), repeat=r)
    report("detect_corrupted_point_order", t, 16 * N, bw16, t_np)

    t_np = best_of(lambda: numpy_orientation(points), repeat=r)
    t = time_on_fresh(lambda: Path2D(points), lambda p: p.orientation_np, r)
    report("orientation_np (fresh path)", t, 40 * N, bw16, t_np)

    # np.power may use a vectorised pow that rounds differently (agreement to a few ulps).
    assert np.allclose(Path2D(points).curvature_np, numpy_curvature(points), rtol=1e-12, atol=0)
    t_np = best_of(lambda: numpy_curvature(points), repeat=r)
    t = time_on_fresh(lambda: Path2D(points), lambda p: p.curvature_np, r)
    report("curvature_np (fresh path)", t, 40 * N, bw16, t_np)


if __name__ == "__main__":
    main()
