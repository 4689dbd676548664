"""Threads sharing one path: every read gives exactly what it gives on one thread, whatever the
interleaving.

Threads switch inside trackgeom's calls wherever those run Python code: on PyPy in every Ctrl-C
poll of a long loop, on CPython in the main thread's polls when a signal handler runs (a timer
fires a no-op one here). Each round makes a new path and lets several threads ask it for the same
thing at once, so that they fill the same caches at the same time, with the interpreter's switch
interval at its minimum; every result and afterwards every cache must hold the one-thread values.
The suite runs a few rounds per operation; TRACKGEOM_THREAD_ROUNDS=200 (say) runs longer."""

import os
import signal
import sys
import threading
from array import array

import numpy as np
import pytest
from trackgeom import InterpolationMethod, Path2D, ResamplingMethod

ROUNDS = int(os.environ.get("TRACKGEOM_THREAD_ROUNDS", "4"))
THREADS = 4  # three started here, and the main thread
# Caches of this many points take blocks that the allocator keeps for reuse when they are freed
# (4 MiB and more), and their loops poll several times.
SIZE = 600_000

t = np.arange(SIZE, dtype=float)
POINTS = np.c_[t, np.sin(t / 1e3)]

READS = {
    "x": lambda p: p.x_np,
    "y": lambda p: p.y,
    "path_length_per_point": lambda p: p.path_length_per_point_np,
    "length": lambda p: p.length,
    "orientation": lambda p: p.orientation_np,
    "unit_tangent_vector": lambda p: p.unit_tangent_vector_np,
    "curvature": lambda p: p.curvature_np,
    "curvature list": lambda p: p.curvature,
    "cubic resampling": lambda p: (
        p.resampled_path(
            ResamplingMethod.by_number_points(1000), InterpolationMethod.Cubic
        ).points_np
    ),
    "circle fit curvature": lambda p: p.compute_circle_fit_curvature(0.15),
    "sub_path": lambda p: p.sub_path([10.5, 0.0], [SIZE - 10.5, 0.0]).points_np,
    "associated values": lambda p: p.associated_value_np(0),
}


def as_bytes(value):
    if isinstance(value, list):  # read by the array module: NumPy reads a list slowly on PyPy
        return array("d", value).tobytes()
    return np.asarray(value, dtype=float).tobytes()


def new_path(points):
    path = Path2D(points=points)
    path.add_associated_values(points[:, 1])
    return path


CACHES = ["x", "y", "path_length_per_point", "orientation", "unit_tangent_vector", "curvature"]


def contended(points, read):
    """Runs `read(path)` on THREADS threads at once, in every round on a new path made from
    `points`; returns the results per round and thread, and the path of each round."""
    switch_interval = sys.getswitchinterval()
    main = threading.current_thread() is threading.main_thread()
    previous = signal.signal(signal.SIGALRM, lambda *_: None) if main else None
    sys.setswitchinterval(1e-6)
    if main:
        signal.setitimer(signal.ITIMER_REAL, 0.0005, 0.0005)
    try:
        rounds = []
        for _ in range(ROUNDS):
            path = new_path(points)
            out = [None] * THREADS
            errors = []
            start = threading.Barrier(THREADS)

            def run(k, path=path, out=out, errors=errors, start=start):
                try:
                    start.wait()
                    out[k] = read(path)
                except BaseException as error:  # noqa: B036 -- reported below, whatever it is
                    errors.append(error)

            threads = [threading.Thread(target=run, args=(k,)) for k in range(1, THREADS)]
            for thread in threads:
                thread.start()
            run(0)
            for thread in threads:
                thread.join()
            assert not errors, errors
            rounds.append((out, path))
        return rounds
    finally:
        if main:
            signal.setitimer(signal.ITIMER_REAL, 0, 0)
            signal.signal(signal.SIGALRM, previous)
        sys.setswitchinterval(switch_interval)


@pytest.fixture(scope="module")
def one_thread():
    """What every read gives on one thread."""
    return {name: as_bytes(read(new_path(POINTS))) for name, read in READS.items()}


@pytest.mark.parametrize("name", READS)
def test_threads_reading_a_new_path_get_the_one_thread_values(name, one_thread):
    # All threads ask for the same thing at once, so that they fill the same caches at once (and
    # the caches those depend on); afterwards every cache holds the one-thread values.
    for results, path in contended(POINTS, lambda path: as_bytes(READS[name](path))):
        assert [result == one_thread[name] for result in results] == [True] * THREADS
        assert [c for c in CACHES if as_bytes(READS[c](path)) != one_thread[c]] == []


@pytest.mark.parametrize(
    "read", [repr, lambda p: p.unit_tangent_vector], ids=["repr", "unit_tangent_vector list"]
)
def test_shorter_reads_as_on_one_thread(read):
    # Reads that build a Python object per point in Python code, on a shorter path (every thread
    # switch there is costly). repr shows which caches are filled: every thread asks for the same
    # thing, so every text must still be the one-thread text.
    points = POINTS[:70_000]
    expected = read(new_path(points))
    for results, _ in contended(points, read):
        assert [result == expected for result in results] == [True] * THREADS
