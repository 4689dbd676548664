"""Cleaning a time-stamped track: trackgeom.clean.clean_track against movingpandas' speed
computation (Trajectory.add_speed, CPython) and against NumPy (sort, repeats, speed).

A 1 Hz drive of N fixes in UTM metres, with 2 % of the fixes repeated and the second half
recorded first. Every figure is CPU time, best of several runs. movingpandas gets the fixes in
time order (it sorts on construction, which is not timed) and only computes the speed; trackgeom
sorts, drops the repeats and computes the speed in the timed call.
"""

import time

import numpy as np

from common import best_of, header, row
from trackgeom import Path2D
from trackgeom.clean import clean_track

SIZES = (10_000, 100_000)


def track(n, seed=0):
    rng = np.random.default_rng(seed)
    t = np.arange(n, dtype=float)
    heading = np.cumsum(rng.normal(0.0, 0.05, n))
    step = rng.uniform(5.0, 15.0, n)
    xy = np.c_[
        691000.0 + np.cumsum(step * np.cos(heading)), 5334000.0 + np.cumsum(step * np.sin(heading))
    ]
    repeat = rng.random(n) < 0.02
    xy[1:][repeat[1:]] = xy[:-1][repeat[1:]]
    order = np.r_[np.arange(n // 2, n), np.arange(n // 2)]
    return xy[order], t[order]


def numpy_clean(xy, t):
    order = np.argsort(t, kind="stable")
    xy, t = xy[order], t[order]
    keep = np.r_[True, (np.diff(t) > 0) & np.any(np.diff(xy, axis=0) != 0, axis=1)]
    xy, t = xy[keep], t[keep]
    step = np.hypot(*np.diff(xy, axis=0).T)
    speed = np.empty(len(t))
    speed[1:-1] = (step[:-1] + step[1:]) / (t[2:] - t[:-2])
    speed[0], speed[-1] = step[0] / (t[1] - t[0]), step[-1] / (t[-1] - t[-2])
    return speed


def movingpandas_trajectory(xy, t):
    import geopandas as gpd
    import movingpandas as mpd
    import pandas as pd

    order = np.argsort(t, kind="stable")
    frame = gpd.GeoDataFrame(
        {"t": pd.to_datetime(t[order], unit="s")},
        geometry=gpd.points_from_xy(xy[order, 0], xy[order, 1]),
        crs="EPSG:32632",
    ).set_index("t")
    return mpd.Trajectory(frame, 1)


def main():
    cpu = time.process_time
    header("clean_track: sort, drop repeats, speed (ratio: time / trackgeom's)")
    for n in SIZES:
        xy, t = track(n)
        path = Path2D(points=xy)
        cleaned = clean_track(path, t)
        np.testing.assert_allclose(cleaned.speed, numpy_clean(xy, t), rtol=1e-12)
        ours = best_of(lambda: clean_track(path, t), repeat=7, clock=cpu)
        print(f" {n} fixes ({n - len(cleaned.kept)} dropped)")
        row("trackgeom clean_track", ours, ours)
        row(
            "NumPy argsort, diff, hypot",
            best_of(lambda: numpy_clean(xy, t), repeat=7, clock=cpu),
            ours,
        )
        try:
            trajectory = movingpandas_trajectory(xy, t)
        except ImportError:
            print("  movingpandas is not installed (CPython: pip install movingpandas)")
            continue
        theirs = best_of(lambda: trajectory.add_speed(overwrite=True), repeat=3, clock=cpu)
        row("movingpandas Trajectory.add_speed", theirs, ours)


if __name__ == "__main__":
    main()
