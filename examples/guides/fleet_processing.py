"""
Processing a fleet on a process pool and on Dask
================================================

A fleet of vehicles records thousands of trips a day, and each trip goes through the same steps.
trackgeom holds the interpreter lock for the whole of each call, so threads do not help: the
way to use every core, or a cluster, is processes. This guide runs one pipeline over a fleet
of synthetic trips

    repair the point order -> resample every metre -> elastic band -> arc segments

first in one process, then on a :class:`concurrent.futures.ProcessPoolExecutor`, then on a
local Dask cluster, and shows what makes it fast: sending trips in batches.

Worker processes that are started fresh (always with Dask, and with process pools on macOS and
Windows) import your script before they run its functions. So the functions stay at the top
level, where the workers find them, and the work sits under ``if __name__ == "__main__":``, which
the workers skip.

``examples/fleet.py`` is the same as a command-line program for 10\\ :sup:`5` trips and more,
with a progress bar and a ``--scheduler`` option for a real Dask cluster.
"""

# %%
# The fleet
# ---------
# Each trip: 200 fixes at 10 Hz of a vehicle at 5 to 20 m/s on a lane of straight pieces and
# arcs, 5 cm of noise, two pairs of fixes swapped, and the speed as associated values. The trips
# are made directly in the batch layout of :class:`trackgeom.pickling.PathBatch`: all points in
# one (N, 2) array, the offsets where each trip starts, and the speeds in a (1, N) array.

from __future__ import annotations
import concurrent.futures
import importlib
import importlib.util
import time
from typing import Any

import matplotlib.pyplot as plt
import numpy as np
from numpy.typing import NDArray

import trackgeom.pickling  # noqa: F401  (registers the reducers: paths can be pickled)
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.pickling import PathBatch, pack_paths, unpack_paths

POINTS = 200


def make_batch(seed: int, trips: int) -> PathBatch:
    rng = np.random.default_rng(seed)
    t = np.arange(POINTS) * 0.1
    speed = rng.uniform(8.0, 15.0, (trips, 1)) + rng.uniform(0.0, 5.0, (trips, 1)) * np.sin(
        2 * np.pi * t / rng.uniform(8.0, 30.0, (trips, 1))
    )
    step = speed * 0.1
    cuts = np.sort(rng.integers(1, POINTS, (trips, 2)), axis=1)
    piece = (np.arange(POINTS) >= cuts[:, :1]).astype(int) + (
        np.arange(POINTS) >= cuts[:, 1:]
    ).astype(int)
    kappa = np.take_along_axis(
        rng.uniform(-1 / 40, 1 / 40, (trips, 3)) * (rng.random((trips, 3)) < 0.7), piece, 1
    )
    heading = rng.uniform(-np.pi, np.pi, (trips, 1)) + np.cumsum(kappa * step, axis=1)
    x = np.cumsum(np.cos(heading) * step, axis=1) + rng.normal(0.0, 0.05, (trips, POINTS))
    y = np.cumsum(np.sin(heading) * step, axis=1) + rng.normal(0.0, 0.05, (trips, POINTS))
    rows, first = np.repeat(np.arange(trips), 2), rng.integers(5, POINTS - 6, trips * 2)
    for a in (x, y, speed):
        a[rows, first], a[rows, first + 1] = a[rows, first + 1], a[rows, first].copy()
    offsets = np.arange(0, trips * POINTS + 1, POINTS)
    return PathBatch(np.c_[x.ravel(), y.ravel()], offsets, speed.reshape(1, -1))


TRIPS, BATCH = 800, 100
if __name__ == "__main__":
    batches = [make_batch(seed, BATCH) for seed in range(TRIPS // BATCH)]
    print(f"{TRIPS} trips of {POINTS} points in {len(batches)} batches")

# %%
# The pipeline
# ------------
# One function per trip, and one per batch that unpacks the batch and runs the trips. The result
# of a trip: its number of arc segments and its largest lateral acceleration (speed squared times
# the curvature of the arc), from the speeds that repair and resampling carried along.

SETTINGS: dict[str, Any] = dict(
    resampling=ResamplingMethod.by_sampling_distance(1.0),
    interpolation=InterpolationMethod.Cubic,
    max_deviation=0.2,
    band=ElasticBandMethod.OrthogonalBounds,
    max_rmse=0.15,
)


def process_trip(trip: Path2D, settings: dict[str, Any]) -> tuple[int, float]:
    repaired = trip.repair_corrupted_point_order()
    resampled = repaired.resampled_path(settings["resampling"], settings["interpolation"])
    smoothed = resampled.smoothed_path_elastic_band(settings["max_deviation"], settings["band"])
    if smoothed is None:  # the solver found no solution
        return 0, float("nan")
    # The speeds: one per resampled point, so one per smoothed point.
    speed = resampled.associated_value_np(0)
    assert speed is not None
    segments = smoothed.find_circle_segments(0, len(smoothed.points), settings["max_rmse"])
    lateral = max(
        float(speed[start:end].max()) ** 2 * curvature for start, end, curvature in segments
    )
    return len(segments), lateral


def smoothed(trip: Path2D) -> Path2D | None:
    return trip.repair_corrupted_point_order().smoothed_path_elastic_band(0.2)


def process_batch(batch: PathBatch, settings: dict[str, Any]) -> NDArray[np.float64]:
    """Runs the pipeline on every trip of a batch: this is what a worker process runs."""
    return np.array([process_trip(trip, settings) for trip in unpack_paths(batch)])


if __name__ == "__main__":
    timings = {}
    start = time.perf_counter()
    serial = np.concatenate([process_batch(batch, SETTINGS) for batch in batches])
    timings["one process"] = time.perf_counter() - start
    print(f"one process: {TRIPS / timings['one process']:.0f} trips/s")

# %%
# Pickling, by choice
# -------------------
# A worker process receives its arguments and sends its results as pickles. trackgeom objects
# refuse to be pickled until ``import trackgeom.pickling`` registers how (it is imported above):
# then a :class:`~trackgeom.Path2D` travels bit for bit with its associated values, and the
# selectors in ``SETTINGS`` travel too. A path pickles as raw float64 bytes, so a pickle costs
# about what its arrays cost, one by one or in a batch. What a batch saves is tasks: one task of
# 100 trips instead of 100 tasks, each with its own message, scheduling and result (a Dask task
# costs its scheduler about a millisecond). :func:`~trackgeom.pickling.pack_paths` makes a batch
# from paths you already hold.

import pickle  # noqa: E402

if __name__ == "__main__":
    trips = unpack_paths(batches[0])
    copy = pickle.loads(pickle.dumps(trips[0]))
    print(
        "a trip survives pickling:",
        copy.points == trips[0].points,
        copy.associated_values(0) == trips[0].associated_values(0),
    )
    sizes = (
        sum(len(pickle.dumps(trip)) for trip in trips),
        len(pickle.dumps(pack_paths(trips))),
    )
    print(
        f"{len(trips)} trips: {sizes[0] / 1e3:.0f} kB as {len(trips)} pickles, {sizes[1] / 1e3:.0f} kB as one batch"
    )

# %%
# On a process pool
# -----------------
# :class:`concurrent.futures.ProcessPoolExecutor` runs the batches on as many processes as you
# ask for; ``map`` keeps their order. An error in a worker reaches the caller when it reads the
# result, ``FatalError`` included. (:class:`multiprocessing.Pool` would lose a task that raised
# ``FatalError`` and wait for ever: there, pass ``trackgeom.pickling.carry_fatal_error(work)``.)

if __name__ == "__main__":
    for workers in (1, 2):
        start = time.perf_counter()
        with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
            pooled = np.concatenate(
                list(pool.map(process_batch, batches, [SETTINGS] * len(batches)))
            )
        timings[f"pool, {workers} worker{'s' if workers > 1 else ''}"] = time.perf_counter() - start
        assert np.array_equal(pooled, serial, equal_nan=True)  # the same answers
    for name, seconds in timings.items():
        print(f"{name:>16}: {TRIPS / seconds:6.0f} trips/s")

# %%
# On Dask
# -------
# Dask's distributed scheduler spreads the same batches over the worker processes of a cluster:
# here a local one, elsewhere ``Client("tcp://scheduler:8786")``. Every worker needs trackgeom
# installed; functions defined in your script are sent to the workers by value. Dask runs on
# CPython (``pip install "dask[distributed]"``).
#
# Read a failed task's error with ``future.exception()``: Dask's client waits for ever in
# ``future.result()`` when the error is not an ``Exception`` subclass, as ``FatalError`` is not.

if __name__ == "__main__" and importlib.util.find_spec("distributed") is None:
    print('Dask is not installed: pip install "dask[distributed]" (CPython)')
elif __name__ == "__main__":
    distributed: Any = importlib.import_module("distributed")
    with (
        distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
        ) as cluster,
        distributed.Client(cluster) as client,
    ):
        client.submit(int, 0).result()  # the workers are up: time only the work
        start = time.perf_counter()
        futures = client.map(process_batch, batches, settings=SETTINGS, pure=False)
        for future in distributed.as_completed(futures):
            if future.status == "error":
                raise future.exception()
        on_dask = np.concatenate(client.gather(futures))
        timings["Dask, 2 workers"] = time.perf_counter() - start
    assert np.array_equal(on_dask, serial, equal_nan=True)
    print(f"Dask, 2 workers: {TRIPS / timings['Dask, 2 workers']:.0f} trips/s")

# %%
# What came out
# -------------
# Left: trips per second each way, as measured while these pages were built. They are built on
# a machine of two cores that is often busy with other work, so these rates vary from build to
# build and starting the workers weighs heavily on a fleet this small. On an idle machine two
# workers approach twice the rate of one once a fleet takes more than a few seconds
# (``bench/bench_fleet.py`` measures that, with CPU times). Right: the fleet's largest lateral
# accelerations.

if __name__ == "__main__":
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4), layout="constrained")
    names = list(timings)
    left.barh(names, [TRIPS / timings[name] for name in names], color="tab:blue")
    left.invert_yaxis()
    left.set_xlabel("trips per second")
    left.set_title(f"{TRIPS} trips of {POINTS} points")
    lateral = serial[:, 1]
    right.hist(lateral[np.isfinite(lateral)], bins=40, color="tab:orange")
    right.set_xlabel("largest lateral acceleration of a trip (m/s²)")
    right.set_ylabel("trips")
    right.set_title(f"{int(np.isnan(lateral).sum())} trips not smoothed")

# %%
# A path that comes back from a worker is an ordinary path: here the first trip, repaired and
# smoothed in a worker process of the pool and returned as a pickle.

if __name__ == "__main__":
    with concurrent.futures.ProcessPoolExecutor(max_workers=1) as pool:
        first = pool.submit(smoothed, trips[0]).result()
    assert first is not None  # None would mean that the solver failed
    print(f"the first trip, smoothed in a worker: {len(first.points)} points, {first.length:.1f} m")
    plt.show()
