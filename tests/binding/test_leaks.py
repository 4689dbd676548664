"""No leaks: 10^4 calls of every method, with ordinary and with failing arguments, leave the
number of allocated blocks, the reference counts of the arguments and the resident memory (native
allocations) where they were. CPython only: blocks and reference counts are its notions, and a
native leak shows there as well as anywhere."""

import gc
import math
import os
import platform
import sys

import numpy as np
import pytest

from helpers import PATH_PROPERTIES

from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.frenet import FrenetFrame

pytestmark = pytest.mark.skipif(
    platform.python_implementation() != "CPython",
    reason="allocated blocks and reference counts are CPython notions",
)

CALLS = int(os.environ.get("TRACKGEOM_LEAK_CALLS", "10000"))

t = np.linspace(0.0, 6.0, 200)
POINTS = np.column_stack([10.0 * np.cos(t), 10.0 * np.sin(t)])
PATH = Path2D(points=POINTS)
PATH.add_associated_values(list(t))
SMALL = Path2D(points=POINTS[::20].tolist())  # elastic band: one solve per call
SEEN = memoryview(np.zeros(4))
Path2D(x=SEEN, y=SEEN)  # known to native code before its release
SEEN.release()


class Raising:
    def __float__(self):
        raise ZeroDivisionError("from __float__")


class Borrowing:
    """Asks for exclusive access to PATH while PATH is being read."""

    def __float__(self):
        PATH.add_associated_values([0.0] * 200)
        return 0.0


FRAME = FrenetFrame(PATH, closed=True)
BY_50 = ResamplingMethod.by_number_points(50)
BY_DIST = ResamplingMethod.by_sampling_distance(0.7, False)
ARGS = [
    BY_50,
    BY_DIST,
    InterpolationMethod.Cubic,
    ElasticBandMethod.OrthogonalBounds,
    Raising(),
    Borrowing(),
    [0.5, 0.5],
    POINTS,
    FRAME,
]

ORDINARY = {
    "new-points": lambda: Path2D(points=POINTS),
    "new-list": lambda: Path2D(points=[[0.0, 1.0], [2.0, 3.0], [4.0, 4.0]]),
    "new-xy": lambda: Path2D(x=t, y=[1.0] * 200),
    "properties": lambda: [getattr(PATH, name) for name in PATH_PROPERTIES],
    "fresh-caches": lambda: Path2D(points=POINTS).curvature_np,
    "repr": lambda: repr(SMALL),
    "index_from_point": lambda: PATH.index_from_point([0.5, 0.5], 0.01),
    "path_length_from_point": lambda: PATH.path_length_from_point([0.5, 0.5]),
    "sub_path": lambda: PATH.sub_path([10.0, 0.0], [0.0, 10.0]),
    "add_associated_values": lambda: Path2D(points=POINTS).add_associated_values(t),
    "associated_values": lambda: (
        PATH.associated_values(0),
        PATH.associated_value_np(0),
        PATH.associated_values(7),
    ),
    "resampled_path": lambda: (
        PATH.resampled_path(BY_50, InterpolationMethod.Cubic),
        PATH.resampled_path(BY_DIST),
    ),
    "smoothed_path_elastic_band": lambda: SMALL.smoothed_path_elastic_band(
        0.1, ElasticBandMethod.OrthogonalBounds
    ),
    "smoothed_path_chaikin": lambda: PATH.smoothed_path_chaikin(2),
    "compute_circle_fit_curvature": lambda: PATH.compute_circle_fit_curvature(0.01),
    "find_circle_segments": lambda: PATH.find_circle_segments(3, 150, 0.001),
    "point_order": lambda: (
        PATH.detect_corrupted_point_order(0.01),
        PATH.repair_corrupted_point_order(0.01),
    ),
    "selectors": lambda: (
        ResamplingMethod.by_number_points(3),
        ResamplingMethod.BySamplingDistance(1.0, True),
        repr(InterpolationMethod.Linear),
        InterpolationMethod.Cubic == 0,
        int(ElasticBandMethod.SquareBounds),
        BY_50 == BY_DIST,
        BY_50.number_points,
    ),
    "frenet": lambda: (
        FrenetFrame(POINTS).locate(POINTS[::3] + 0.5),
        FRAME.track(POINTS.tolist(), max_jump=2.0),
        FRAME.to_cartesian(t, t),
        FRAME.values_at(t, 0),
        FRAME.length,
    ),
}

FAILING = {
    "new-bad-type": lambda: Path2D(points="ab"),
    "new-bad-point": lambda: Path2D(points=[[0.0, 1.0, 2.0]]),
    "new-raising-item": lambda: Path2D(x=[1.0, Raising()], y=[0.0, 0.0]),
    "new-binding": lambda: Path2D(1, 2, 3, 4),
    "new-unknown-keyword": lambda: Path2D(pointz=[[0, 0]]),
    "new-neither": lambda: Path2D(points=POINTS, x=t),
    "new-released-view": lambda: Path2D(x=SEEN, y=[0.0]),
    "new-foreign-class": lambda: Path2D.__new__(type(BY_50), points=[]),
    "method-bad-type": lambda: PATH.index_from_point("ab"),
    "method-raising-item": lambda: PATH.index_from_point([Raising(), 0.0]),
    "method-overflow": lambda: PATH.associated_values(-1),
    "method-bad-selector": lambda: PATH.resampled_path(InterpolationMethod.Cubic),
    "method-bad-length": lambda: PATH.add_associated_values([1.0]),
    "method-borrow-conflict": lambda: PATH.path_length_from_point([Borrowing(), 0.0]),
    "method-bad-bool": lambda: ResamplingMethod.by_sampling_distance(1.0, 1),
    "method-too-many": lambda: PATH.smoothed_path_chaikin(1, 2),
    "fatal": lambda: PATH.find_circle_segments(5, 2, 0.1),
    "setattr-non-str": lambda: PATH.__setattr__(5, 1),
    "class-assignment": lambda: setattr(BY_50, "__class__", type(BY_DIST)),
    "frenet-refused-path": lambda: FrenetFrame([[0.0, 0.0], [0.0, math.nan]]),
    "frenet-bad-point": lambda: FRAME.locate([[0.0, 1.0, 2.0]]),
    "frenet-raising-item": lambda: FRAME.locate([[Raising(), 0.0]]),
    "frenet-bad-limit": lambda: FRAME.track(POINTS, max_jump=-1.0),
    "frenet-bad-station": lambda: FrenetFrame(POINTS).to_cartesian([0.0, 1e9], [0.0, 0.0]),
    "frenet-bad-values": lambda: FRAME.values_at(t, [1.0]),
}


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def call_many(fn, n):
    for _ in range(n):
        try:
            fn()
        except (TypeError, ValueError, OverflowError, RuntimeError, ZeroDivisionError):
            pass
        except BaseException as e:  # FatalError
            if type(e).__name__ != "FatalError":
                raise


@pytest.mark.parametrize(
    "fn",
    list(ORDINARY.values()) + list(FAILING.values()),
    ids=list(ORDINARY) + ["fail-" + k for k in FAILING],
)
def test_no_leak(fn, capfd):
    call_many(fn, 200)  # caches, free lists and first-use objects settle
    gc.collect()
    refs = [sys.getrefcount(a) for a in ARGS + [PATH, SMALL, SEEN]]
    blocks = sys.getallocatedblocks()
    # Under AddressSanitizer freed memory waits in quarantine: resident memory says nothing there.
    measure_rss = os.path.exists("/proc/self/statm") and not os.environ.get("TRACKGEOM_SANITIZED")
    rss = resident_bytes() if measure_rss else 0
    call_many(fn, CALLS)
    gc.collect()
    grown_blocks = sys.getallocatedblocks() - blocks
    grown_rss = (resident_bytes() - rss) if rss else 0
    capfd.readouterr()  # the FatalError diagnostics
    assert [sys.getrefcount(a) for a in ARGS + [PATH, SMALL, SEEN]] == refs
    assert grown_blocks < CALLS // 20, f"{grown_blocks} more blocks after {CALLS} calls"
    # Native memory: a leak of even one small path per call would be megabytes here.
    assert grown_rss < 4 * 2**20, (
        f"{grown_rss / 2**20:.1f} MiB more resident memory after {CALLS} calls"
    )
    assert PATH.associated_values(1) is None and not math.isnan(PATH.length)
