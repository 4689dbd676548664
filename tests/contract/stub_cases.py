"""Type-checked (never run) by test_typing.py: what the stubs accept and refuse.

A `# type: ignore[code]` below marks a line that must be refused: with --strict, mypy reports an
unused ignore if the line were accepted.
"""

from typing import Any

import numpy as np
from typing_extensions import assert_type

import trackgeom
from trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.errors import FatalError

# Array-like inputs: lists, tuples and NumPy arrays alike.
p = Path2D(points=np.zeros((3, 2)))
p = Path2D(points=[(0, 0), (3, 4)])
p = Path2D(points=[np.array([0.0, 1.0]), [2, 3]])
p = Path2D(x=np.arange(3.0), y=np.arange(3))
p = Path2D(x=(0.0, 1.0), y=[np.float32(1.0), 2])
handle = p.add_associated_values(np.ones(3))
assert_type(p.index_from_point(np.array([1.0, 2.0])), "int | None")
assert_type(p.path_length_from_point((1, 2), epsilon=np.float64(0.1)), "float | None")
assert_type(p.sub_path(start=np.array([1.0, 0.0])), "Path2D | None")
assert_type(p.associated_value_np(np.int64(handle)), "np.ndarray[tuple[int], np.dtype[np.float64]] | None")
assert_type(p.points_np, "np.ndarray[tuple[int, int], np.dtype[np.float64]]")
assert_type(p.find_circle_segments(0, 3), "list[tuple[int, int, float]]")
assert_type(trackgeom.__version__, str)

# The variant classes live on ResamplingMethod, and values destructure by position.
method = ResamplingMethod.by_sampling_distance(0.5, np.True_)
match method:
    case ResamplingMethod.ByNumberPoints(n):
        assert_type(n, int)
    case ResamplingMethod.BySamplingDistance(distance, drop_last):
        assert_type(distance, float)
        assert_type(drop_last, bool)
resampled = p.resampled_path(ResamplingMethod.ByNumberPoints(10), InterpolationMethod.Cubic)
band = p.smoothed_path_elastic_band(0.2, ElasticBandMethod.SquareBounds)
assert_type(band, "Path2D | None")
assert_type(int(InterpolationMethod.Linear), int)

# FatalError is a class of its own that can be caught by name (a BaseException, not an Exception).
try:
    p.resampled_path(ResamplingMethod.by_number_points(0))
except FatalError as failure:
    assert_type(failure, FatalError)
    assert_type(failure.args, "tuple[Any, ...]")
fatal: BaseException = FatalError("message")

# Refused, as at run time.
from trackgeom import ResamplingMethod_ByNumberPoints  # type: ignore[attr-defined]  # noqa: E402,F401


class MyPath(Path2D):  # type: ignore[misc]
    pass


class MyMethod(ResamplingMethod.ByNumberPoints):  # type: ignore[misc]
    pass


Path2D(points="ab")  # type: ignore[arg-type]
Path2D(x=[1.0, "2"], y=[1.0, 2.0])  # type: ignore[list-item]
ResamplingMethod.by_sampling_distance(1.0, 1)  # type: ignore[arg-type]
p.smoothed_path_chaikin(2.0)  # type: ignore[arg-type]
p.smoothed_path_elastic_band(0.2, None)  # type: ignore[arg-type]

# trackgeom.frenet: array-like inputs, NumPy results, keyword-only options.
from trackgeom.frenet import FrenetFrame, Location  # noqa: E402

frame = FrenetFrame(p, closed=True)
frame = FrenetFrame([(0, 0), (3, 4)])
frame = FrenetFrame(np.zeros((3, 2), dtype=np.float32))
where = frame.locate([[1.0, 2.0]], max_distance=np.float64(5.0))
assert_type(where, Location)
assert_type(where.s, "np.ndarray[tuple[int], np.dtype[np.float64]]")
assert_type(where.segment, "np.ndarray[tuple[int], np.dtype[np.int64]]")
assert_type(where.foot, "np.ndarray[tuple[int, int], np.dtype[np.float64]]")
assert_type(frame.track(np.ones((4, 2)), max_jump=10).d, "np.ndarray[tuple[int], np.dtype[np.float64]]")
assert_type(frame.to_cartesian(where.s, where.d), "np.ndarray[tuple[int, int], np.dtype[np.float64]]")
assert_type(frame.values_at([1.0], handle), "np.ndarray[tuple[int], np.dtype[np.float64]]")
assert_type(frame.values_at(where.s, np.arange(3.0)), "np.ndarray[tuple[int], np.dtype[np.float64]]")
assert_type(frame.length, float)

FrenetFrame(p, True)  # type: ignore[call-arg]
frame.locate([[1.0, 2.0]], 5.0)  # type: ignore[call-arg]
frame.track([[1.0, 2.0]])  # type: ignore[call-arg]
frame.to_cartesian("ab", [1.0])  # type: ignore[arg-type]

not_an_exception: Exception = FatalError("message")  # type: ignore[assignment]
