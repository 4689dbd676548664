"""CPU time per trip of the fleet example's pipeline (examples/fleet.py), serially and through a
process pool of 2 workers.

CPU time is the process's own plus that of its finished children (the pool's workers are reaped
when the pool shuts down), so it shows what batching and transport cost on top of the work itself,
whatever else the machine is doing. Wall time and throughput are shown too; they need idle cores to
mean anything. For comparison, the same trips also go through the pool one pickled Path2D per task.

    python bench/bench_fleet.py [--trips 4000] [--batch 500] [--repeat 3]
"""

import argparse
import concurrent.futures
import os
import resource
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))

import fleet
from common import header

from trackgeom.pickling import unpack_paths


def cpu_seconds():
    """CPU time of this process and of its children that have ended."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return time.process_time() + children.ru_utime + children.ru_stime


def measure(run, repeat):
    """Best of `repeat` runs: (cpu seconds, wall seconds)."""
    best_cpu = best_wall = float("inf")
    for _ in range(repeat):
        cpu, wall = cpu_seconds(), time.perf_counter()
        run()
        best_cpu = min(best_cpu, cpu_seconds() - cpu)
        best_wall = min(best_wall, time.perf_counter() - wall)
    return best_cpu, best_wall


def serial(trips, batch_size, settings):
    for batch in fleet.synthetic_batches(trips, batch_size):
        fleet.process_batch(batch, settings)


def pool_batched(trips, batch_size, settings, workers=2):
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        futures = [
            pool.submit(fleet.process_batch, batch, settings)
            for batch in fleet.synthetic_batches(trips, batch_size)
        ]
        for future in futures:
            future.result()


def one_trip(trip, settings):
    return fleet.process_trip(trip, settings)[:2]


def pool_trip_by_trip(trips, batch_size, settings, workers=2):
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        for batch in fleet.synthetic_batches(trips, batch_size):
            paths = unpack_paths(batch)
            for _ in pool.map(one_trip, paths, [settings] * len(paths)):
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trips", type=int, default=4000)
    parser.add_argument("--batch", type=int, default=500)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    settings = fleet.Settings()
    header(
        f"fleet pipeline: {args.trips} trips of 200 points, batches of {args.batch}, best of {args.repeat}"
    )
    fleet.process_batch(fleet.synthetic_batch(0, 50), settings)  # warm-up (JIT on PyPy)

    cases = [
        ("serial", lambda: serial(args.trips, args.batch, settings)),
        ("pool of 2, batched", lambda: pool_batched(args.trips, args.batch, settings)),
        (
            "pool of 2, one pickled trip per task",
            lambda: pool_trip_by_trip(args.trips, args.batch, settings),
        ),
    ]
    print(
        f"  {'':38s} {'CPU/trip':>10s} {'vs serial':>10s} {'wall/trip':>10s} {'trips/s':>9s} {'vs serial':>10s}"
    )
    reference = None
    for label, run in cases:
        cpu, wall = measure(run, args.repeat)
        cpu_trip, wall_trip = cpu / args.trips, wall / args.trips
        if reference is None:
            reference = (cpu_trip, wall_trip)
        print(
            f"  {label:38s} {cpu_trip * 1e3:8.3f}ms {cpu_trip / reference[0]:9.2f}x "
            f"{wall_trip * 1e3:8.3f}ms {1 / wall_trip:9.0f} {reference[1] / wall_trip:9.2f}x"
        )
    print(
        f"  load average at the end: {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs "
        "(throughput needs idle cores; CPU time does not)"
    )


if __name__ == "__main__":
    main()
