"""Circle-fit curvature: trackgeom against the same recursion in Python over numpy.linalg.svd.

Two paths of 2 * 10^4 points, both a chain of arcs of different radii and straight pieces
sampled every 0.5 length units: a clean one (noise 0.01: long segments, few and large fits) and
a recorded-looking one (noise 0.15, as large as the RMSE bound: short segments, many small fits).
Also prints how trackgeom's time grows from 10^3 to 10^5 points.
"""

import math

import numpy as np

import trackgeom
from common import best_of, header, row

MAX_RMSE = 0.15


def make_path(n, seed=3, noise=0.01):
    rng = np.random.default_rng(seed)
    step = 0.5
    # Piecewise constant curvature, changing every 40 to 400 points.
    kappa = np.empty(n)
    i = 0
    while i < n:
        run = int(rng.integers(40, 400))
        kappa[i : i + run] = rng.choice([0.0, 0.01, -0.02, 0.05, -0.1, 0.004])
        i += run
    heading = np.cumsum(kappa * step)
    x = np.cumsum(step * np.cos(heading)) + rng.normal(0.0, noise, n)
    y = np.cumsum(step * np.sin(heading)) + rng.normal(0.0, noise, n)
    return x, y


def fit_numpy(x, y):
    xm, ym = x.mean(), y.mean()
    xc, yc = x - xm, y - ym
    z = xc * xc + yc * yc
    zm = z.mean()
    s = math.sqrt(zm) + math.sqrt(zm)
    z0 = (z - zm) / s
    m = np.column_stack([z0, xc, yc])
    if not np.isfinite(m).all():
        return math.nan, math.nan
    a1, a2, a3 = np.linalg.svd(m, full_matrices=False)[2][2]
    a = a1 / s
    d = -zm * a
    cx = xm + (-0.5 * a2) / a
    cy = ym + (-0.5 * a3) / a
    r = math.sqrt(-4.0 * a * d + (a3 * a3 + a2 * a2)) * 0.5 / abs(a)
    dist = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) - r
    return r, math.sqrt(np.sum(dist * dist) / len(x))


def segments_numpy(x, y, start, end, max_rmse):
    n = end - start
    if n < 3:
        return [(start, end, 0.0)]
    r, rmse = fit_numpy(x[start:end], y[start:end])
    if max_rmse >= rmse:
        return [(start, end, 1.0 / r)]
    mid = start + n // 2
    left = segments_numpy(x, y, start, mid, max_rmse)
    right = segments_numpy(x, y, mid, end, max_rmse)
    g, h = left[-1][0], right[0][1]
    r, rmse = fit_numpy(x[g:h], y[g:h])
    if max_rmse >= rmse:
        left[-1] = (g, h, 1.0 / r)
        left.extend(right[1:])
    else:
        left.extend(right)
    return left


def curvature_numpy(x, y, max_rmse):
    out = []
    for start, end, k in segments_numpy(x, y, 0, len(x), max_rmse):
        out.extend([k] * (end - start))
    return out


def compare(label, x, y):
    n = len(x)
    path = trackgeom.Path2D(x=x, y=y)
    ours = path.compute_circle_fit_curvature(MAX_RMSE)
    theirs = curvature_numpy(x, y, MAX_RMSE)
    segs_ours = path.find_circle_segments(0, n, MAX_RMSE)
    segs_theirs = segments_numpy(x, y, 0, n, MAX_RMSE)
    same_bounds = [s[:2] for s in segs_ours] == [s[:2] for s in segs_theirs]
    header(f"Circle-fit curvature, {n} points, {label} path (ratio: time / Python's)")
    print(
        f"  {len(segs_ours)} segments (Python/NumPy: {len(segs_theirs)}), same boundaries: "
        f"{same_bounds}, largest curvature difference "
        f"{max(abs(a - b) for a, b in zip(ours, theirs)):.3g}"
    )
    t_numpy = best_of(lambda: curvature_numpy(x, y, MAX_RMSE), repeat=3)
    t_ours = best_of(lambda: path.compute_circle_fit_curvature(MAX_RMSE))
    row("Python recursion over numpy.linalg.svd", t_numpy)
    row("trackgeom compute_circle_fit_curvature", t_ours, t_numpy)
    print(f"  trackgeom is {t_numpy / t_ours:.1f} times as fast")


def main():
    n = 20_000
    compare("clean", *make_path(n))
    compare("noisy", *make_path(n, noise=0.15))

    header("Growth of trackgeom's time with n, clean path (t / (n log2 n) stays about level)")
    for n in (1_000, 3_000, 10_000, 30_000, 100_000):
        x, y = make_path(n)
        path = trackgeom.Path2D(x=x, y=y)
        t = best_of(lambda: path.compute_circle_fit_curvature(MAX_RMSE), repeat=3)
        segs = len(path.find_circle_segments(0, n, MAX_RMSE))
        print(
            f"  n={n:7d}: {t * 1e3:9.3f} ms, {segs:5d} segments, "
            f"t/(n log2 n) = {t / (n * math.log2(n)) * 1e9:6.2f} ns"
        )


if __name__ == "__main__":
    main()
