"""A fleet of recorded trips on every core, and on a Dask cluster.

Each synthetic trip is a noisy lane of 200 points with a few points out of order and the vehicle's
speed as associated values. Every trip goes through

    repair the point order -> resample every metre -> elastic band smoothing -> arc segments

and the result per trip is its number of arc segments and its largest lateral acceleration
(speed squared times the arc's curvature).

trackgeom never releases the interpreter lock, so the work is spread over processes. Trips travel
in batches of a few hundred (`trackgeom.pickling.PathBatch`: one coordinates array plus offsets and
the speeds, one message per batch rather than one pickle per trip); the recorder's data is made
here directly in that layout, and paths you already hold are packed with
`trackgeom.pickling.pack_paths(paths)`. The selectors sent along and the paths returned to the
caller travel as ordinary pickles, which `import trackgeom.pickling` makes possible.

    python examples/fleet.py                      # 10^5 trips, 1 and 2 worker processes
    python examples/fleet.py --trips 2000         # a quick run
    python examples/fleet.py --dask               # the same on a local Dask cluster
    python examples/fleet.py --dask --scheduler tcp://scheduler:8786   # on a real cluster

Dask is optional (CPython only): `pip install "trackgeom[dask]"` or `pip install "dask[distributed]"`.
On a real cluster every worker needs trackgeom (and NumPy) installed; the functions of this
script are sent to the workers by value. A progress bar is shown with tqdm when it is installed
(`pip install tqdm`), else a plain progress line.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import importlib
import itertools
import os
import sys
import time
from collections.abc import Iterator, Sequence
from typing import Any, NamedTuple

import numpy as np
import numpy.typing as npt

import trackgeom.pickling  # noqa: F401  (registers the reducers: paths and selectors can be pickled)
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.pickling import PathBatch, unpack_paths


class Settings(NamedTuple):
    """The pipeline's parameters; pickled with every batch (selectors included)."""

    resampling: Any = ResamplingMethod.by_sampling_distance(1.0)
    interpolation: Any = InterpolationMethod.Cubic
    max_deviation: float = 0.2
    band: Any = ElasticBandMethod.OrthogonalBounds
    max_rmse: float = 0.15


class BatchResult(NamedTuple):
    segments: npt.NDArray[
        np.int64
    ]  # one per trip: number of arc segments (0 when smoothing failed)
    max_lateral_acceleration: npt.NDArray[np.float64]  # one per trip (NaN when smoothing failed)
    example: Path2D | None  # the first trip's smoothed path, to show a path coming back


# ---- synthetic trips -----------------------------------------------------------------------------


def synthetic_batch(seed: int, trips: int, points: int = 200) -> PathBatch:
    """`trips` recorded lanes of `points` points each, built directly in the batch layout.

    The vehicle samples its position every 0.1 s at 5 to 20 m/s along a lane of straight pieces
    and arcs (radii from 40 m), with 5 cm of position noise; in each trip two pairs of
    neighbouring points are swapped (the recorder's clock jittered). Speed is the associated value.
    """
    rng = np.random.default_rng(seed)
    dt = 0.1
    t = np.arange(points) * dt
    # Speed: a smooth profile per trip.
    base = rng.uniform(8.0, 15.0, (trips, 1))
    swing = rng.uniform(0.0, 5.0, (trips, 1))
    period = rng.uniform(8.0, 30.0, (trips, 1))
    phase = rng.uniform(0.0, 2 * np.pi, (trips, 1))
    speed = base + swing * np.sin(2 * np.pi * t / period + phase)
    ds = speed * dt
    # Curvature: three pieces per trip, each straight or an arc of radius 40 m or more.
    cuts = np.sort(rng.integers(1, points, (trips, 2)), axis=1)
    kappa_pieces = rng.uniform(-1 / 40, 1 / 40, (trips, 3)) * (rng.random((trips, 3)) < 0.7)
    index = np.arange(points)[None, :]
    piece = (index >= cuts[:, :1]).astype(int) + (index >= cuts[:, 1:]).astype(int)
    kappa = np.take_along_axis(kappa_pieces, piece, axis=1)
    heading = rng.uniform(-np.pi, np.pi, (trips, 1)) + np.cumsum(kappa * ds, axis=1)
    start = rng.uniform(0.0, 10_000.0, (trips, 2))
    x = (
        start[:, :1]
        + np.cumsum(np.cos(heading) * ds, axis=1)
        + rng.normal(0.0, 0.05, (trips, points))
    )
    y = (
        start[:, 1:]
        + np.cumsum(np.sin(heading) * ds, axis=1)
        + rng.normal(0.0, 0.05, (trips, points))
    )
    # A few points out of order: swap two pairs of neighbours per trip.
    rows = np.repeat(np.arange(trips), 2)
    first = rng.integers(5, points - 6, trips * 2)
    for a in (x, y, speed):
        a[rows, first], a[rows, first + 1] = a[rows, first + 1], a[rows, first].copy()

    coords = np.stack([x.ravel(), y.ravel()], axis=1)
    offsets = np.arange(0, trips * points + 1, points, dtype=np.int64)
    return PathBatch(coords, offsets, speed.reshape(1, -1))


def synthetic_batches(trips: int, batch_size: int, points: int = 200) -> Iterator[PathBatch]:
    """The fleet in batches of `batch_size` trips (the last one may be smaller); made lazily."""
    for number, first in enumerate(range(0, trips, batch_size)):
        yield synthetic_batch(seed=number, trips=min(batch_size, trips - first), points=points)


# ---- the pipeline --------------------------------------------------------------------------------


def process_trip(trip: Path2D, settings: Settings) -> tuple[int, float, Path2D | None]:
    speed_handle = 0
    repaired = trip.repair_corrupted_point_order()
    resampled = repaired.resampled_path(settings.resampling, settings.interpolation)
    smoothed = resampled.smoothed_path_elastic_band(settings.max_deviation, settings.band)
    if smoothed is None:  # the solver found no solution
        return 0, float("nan"), None
    segments = smoothed.find_circle_segments(0, len(smoothed.x_np), settings.max_rmse)
    # The speeds came through repair and resampling (one per resampled point, which is also one
    # per smoothed point); smoothing itself carries no values.
    speed = resampled.associated_value_np(speed_handle)
    assert speed is not None
    lateral = 0.0
    for start, end, curvature in segments:
        if end > start:
            lateral = max(lateral, float(speed[start:end].max()) ** 2 * curvature)
    return len(segments), lateral, smoothed


def process_batch(batch: PathBatch, settings: Settings) -> BatchResult:
    """Runs the pipeline on every trip of a batch; runs in a worker process."""
    trips = unpack_paths(batch)
    segments = np.zeros(len(trips), dtype=np.int64)
    lateral = np.empty(len(trips))
    example = None
    for i, trip in enumerate(trips):
        segments[i], lateral[i], smoothed = process_trip(trip, settings)
        if i == 0:
            example = smoothed
    return BatchResult(segments, lateral, example)


# ---- running it ----------------------------------------------------------------------------------


class Progress:
    """A progress bar: tqdm when installed, else one line rewritten in place."""

    def __init__(self, total: int, label: str) -> None:
        self.total, self.label, self.done = total, label, 0
        try:
            from tqdm import tqdm  # type: ignore[import-untyped,unused-ignore]
        except ImportError:
            self.bar: Any = None
        else:
            self.bar = tqdm(
                total=total, desc=label, unit="trip", unit_scale=True, leave=False, file=sys.stderr
            )

    def update(self, trips: int) -> None:
        self.done += trips
        if self.bar is not None:
            self.bar.update(trips)
        else:
            print(
                f"\r{self.label}: {self.done}/{self.total} trips",
                end="",
                file=sys.stderr,
                flush=True,
            )

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
        else:
            print(file=sys.stderr)


def run_pool(
    trips: int, batch_size: int, workers: int, settings: Settings, label: str
) -> tuple[float, list[BatchResult]]:
    """Processes the fleet on a pool of `workers` processes; returns (seconds, results)."""
    progress = Progress(trips, label)
    results: list[BatchResult] = []
    start = time.perf_counter()
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        # At most two batches per worker in flight: the fleet is generated as it is consumed.
        pending: set[concurrent.futures.Future[BatchResult]] = set()
        for batch in synthetic_batches(trips, batch_size):
            if len(pending) >= 2 * workers:
                done, pending = concurrent.futures.wait(
                    pending, return_when=concurrent.futures.FIRST_COMPLETED
                )
                for future in done:
                    results.append(future.result())
                    progress.update(len(results[-1].segments))
            pending.add(pool.submit(process_batch, batch, settings))
        for future in concurrent.futures.as_completed(pending):
            results.append(future.result())
            progress.update(len(results[-1].segments))
    seconds = time.perf_counter() - start
    progress.close()
    return seconds, results


def dask_distributed() -> Any:
    """Dask's distributed scheduler (an optional dependency: ImportError without it)."""
    return importlib.import_module("distributed")


def run_dask(
    client: Any, trips: int, batch_size: int, settings: Settings, label: str
) -> tuple[float, list[BatchResult]]:
    """Processes the fleet on a Dask cluster; returns (seconds, results)."""
    as_completed = dask_distributed().as_completed

    progress = Progress(trips, label)
    results: list[BatchResult] = []
    start = time.perf_counter()
    # As with the pool: about two batches per worker thread in flight, the next one sent as soon as
    # one is done. Each batch is one message of three arrays.
    in_flight = 2 * max(1, sum(client.nthreads().values()))
    batches = synthetic_batches(trips, batch_size)
    queue = as_completed(
        [
            client.submit(process_batch, batch, settings, pure=False)
            for batch in itertools.islice(batches, in_flight)
        ]
    )
    for future in queue:
        if future.status == "error":
            # The worker's error (a FatalError too) with its own type and message. Not through
            # future.result(): Dask's client waits for ever when that would raise an exception
            # that is not an Exception subclass, and FatalError derives from BaseException.
            raise future.exception()
        results.append(future.result())
        progress.update(len(results[-1].segments))
        batch = next(batches, None)
        if batch is not None:
            queue.add(client.submit(process_batch, batch, settings, pure=False))
    seconds = time.perf_counter() - start
    progress.close()
    return seconds, results


def summary(results: Sequence[BatchResult]) -> str:
    segments = np.concatenate([r.segments for r in results])
    lateral = np.concatenate([r.max_lateral_acceleration for r in results])
    failed = int(np.isnan(lateral).sum())
    return (
        f"{len(segments)} trips, {segments.mean():.1f} arc segments per trip, largest lateral acceleration "
        f"median {np.nanmedian(lateral):.2f} m/s^2, max {np.nanmax(lateral):.2f} m/s^2; {failed} not smoothed"
    )


def main(argv: Sequence[str] | None = None) -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument(
        "--trips", type=int, default=100_000, help="number of trips (default 100000)"
    )
    parser.add_argument(
        "--batch", type=int, default=500, help="trips per batch sent to a worker (default 500)"
    )
    parser.add_argument(
        "--workers",
        type=int,
        nargs="+",
        default=[1, 2],
        help="worker process counts to compare (default: 1 2)",
    )
    parser.add_argument("--dask", action="store_true", help="run on Dask instead of a process pool")
    parser.add_argument(
        "--scheduler",
        help="address of a running Dask scheduler (implies --dask; default: a "
        "local cluster per worker count)",
    )
    args = parser.parse_args(argv)
    if args.dask or args.scheduler:
        try:
            dask_distributed()
        except ImportError:
            parser.error(
                '--dask needs Dask\'s distributed scheduler: pip install "dask[distributed]" '
                "(CPython; Dask does not run on PyPy 3.9)"
            )
    settings = Settings()
    print(f"{args.trips} trips of 200 points in batches of {args.batch}; {os.cpu_count()} CPUs")

    if args.scheduler:
        with dask_distributed().Client(args.scheduler) as client:
            seconds, results = run_dask(
                client, args.trips, args.batch, settings, f"Dask at {args.scheduler}"
            )
        report(f"Dask cluster at {args.scheduler}", args.trips, seconds, results)
        return

    rates = {}
    for workers in args.workers:
        label = f"{workers} worker{'s' if workers > 1 else ''}"
        if args.dask:
            distributed = dask_distributed()
            with (
                distributed.LocalCluster(
                    n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None
                ) as cluster,
                distributed.Client(cluster) as client,
            ):
                seconds, results = run_dask(
                    client, args.trips, args.batch, settings, f"Dask, {label}"
                )
            label = f"Dask, {label}"
        else:
            seconds, results = run_pool(args.trips, args.batch, workers, settings, f"pool, {label}")
            label = f"process pool, {label}"
        rates[workers] = args.trips / seconds
        report(label, args.trips, seconds, results)
    if 1 in rates and 2 in rates:
        print(f"speed-up from 1 to 2 workers: {rates[2] / rates[1]:.2f}x")


def report(label: str, trips: int, seconds: float, results: Sequence[BatchResult]) -> None:
    print(f"{label}: {trips / seconds:,.0f} trips/s ({seconds:.1f} s)")
    print("  " + summary(results))
    example = next((r.example for r in results if r.example is not None), None)
    if example is not None:  # a Path2D that came back from a worker
        print(
            f"  a smoothed trip, returned by its worker: {len(example.x_np)} points, {example.length:.1f} m"
        )


if __name__ == "__main__":
    main()
