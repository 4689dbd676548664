"""Closed loops: race courses, bus loops, laps of a track.

The path's last point is joined to its first, so no point is an end: resampling spaces points
evenly across the seam, Chaikin cuts the corner there too, and a sub-path may run across the
start line. A last point equal to the first (a loop written out closed) is taken as the closing
point and left out, with its associated values; results list every point of the loop once and
never repeat the first point at the end (except :func:`sub_path_loop` for a full lap).

Associated values travel as in the open operations: interpolated like the coordinates by
:func:`resampled_loop`, cut like the coordinates by :func:`smoothed_loop_chaikin` (unlike
``Path2D.smoothed_path_chaikin``, which drops them), kept with their moved points by
:func:`smoothed_loop_elastic_band` (unlike ``Path2D.smoothed_path_elastic_band``, which drops
them), and cut and interpolated at the foot points by :func:`sub_path_loop`. Same handles.
"""

from __future__ import annotations

import math
import operator
from typing import Any, SupportsIndex, Union
from collections.abc import Sequence

import numpy as np

import numpy.typing as npt

from . import _native
from ._units import (
    Number,
    band_arguments,
    check_path,
    finite_points,
    number,
    positive_length,
    warn_if_degrees,
)
from .curvature import HALF_WIDTH_PER_SCALE
from .trackgeom import ElasticBandMethod, InterpolationMethod, Path2D, ResamplingMethod

__all__ = [
    "curvature_along_loop",
    "resampled_loop",
    "smoothed_loop_chaikin",
    "smoothed_loop_elastic_band",
    "sub_path_loop",
]

PointLike = Union[Sequence[Number], npt.NDArray[Any]]


def resampled_loop(
    path: Path2D,
    method: ResamplingMethod,
    interpolation: InterpolationMethod = InterpolationMethod.Linear,
) -> Path2D:
    """The loop resampled at evenly spaced path-length positions, starting at its first point.

    - ``ResamplingMethod.by_number_points(n)``: n points, ``L / n`` apart all the way round
      (L the loop's length, closing segment included); none at the seam twice.
    - ``ResamplingMethod.by_sampling_distance(d)``: one point every d from the first point, up to
      but not including the first point again, so the last gap (across the seam) is at most d.
      ``drop_last`` has no last point to act on and is ignored; for an even seam use
      ``by_number_points(round(L / d))``.

    ``InterpolationMethod.Linear`` follows the loop's segments; ``InterpolationMethod.Cubic``
    is Catmull-Rom over path length, as in ``Path2D.resampled_path``, with the neighbours of
    the first and last segments taken across the seam. A loop of fewer than two points is
    copied.

    :param path: the loop (a :class:`~trackgeom.Path2D`), its first point not repeated at the
        end (a repeat is taken as the closing point and left out)
    :param method: a :class:`~trackgeom.ResamplingMethod`
    :param interpolation: an :class:`~trackgeom.InterpolationMethod`
    :returns: a new Path2D, its associated values interpolated at the new points
    :raises TypeError: an argument of the wrong type
    :raises ValueError: ``by_number_points(0)``; a sampling distance that is not positive and
        finite
    :raises FatalError: a number of points that cannot be represented (``by_number_points(2 **
        61)``, or a loop's length over a sampling distance that large): "capacity overflow"
    :warns DegreesWarning: the coordinates look like longitude and latitude
    """
    check_path(path)
    if not isinstance(method, ResamplingMethod):
        raise TypeError(
            f"argument 'method': expected a ResamplingMethod, got {type(method).__name__}"
        )
    if isinstance(method, ResamplingMethod.ByNumberPoints) and method.number_points == 0:
        raise ValueError("argument 'method': a loop is resampled to at least one point")
    if isinstance(method, ResamplingMethod.BySamplingDistance):
        d = method.sampling_distance
        if not (d > 0.0 and math.isfinite(d)):
            raise ValueError(
                f"argument 'method': the sampling distance must be positive and finite, got {d!r}"
            )
    warn_if_degrees(path, "resampled_loop")
    return _native.resampled_loop(path, method, interpolation)


def smoothed_loop_chaikin(path: Path2D, num_iterations: SupportsIndex) -> Path2D:
    """Chaikin's corner cutting around the loop: each pass replaces every segment, the closing
    one included, by its points at one and three quarters of its length. Nothing stays fixed, so
    there is no corner left at the seam. A loop of m points has ``m * 2**num_iterations`` points
    after the passes; associated values are cut the same way. A loop of fewer than two points is
    copied.

    :param path: the loop (a :class:`~trackgeom.Path2D`), as for :func:`resampled_loop`
    :param num_iterations: the number of passes, an int >= 0
    :returns: a new Path2D
    :raises TypeError: ``num_iterations`` is not an integer
    :raises OverflowError: ``num_iterations`` is negative or 2**64 or more
    :raises MemoryError: the result does not fit in memory
    :raises FatalError: ``m * 2**num_iterations`` points cannot be represented (about 60 passes
        and more): "capacity overflow"
    :warns DegreesWarning: the coordinates look like longitude and latitude
    """
    check_path(path)
    operator.index(num_iterations)
    warn_if_degrees(path, "smoothed_loop_chaikin")
    return _native.smoothed_loop_chaikin(path, num_iterations)


def smoothed_loop_elastic_band(
    path: Path2D,
    max_deviation: Number,
    method: ElasticBandMethod = ElasticBandMethod.OrthogonalBounds,
) -> Path2D | None:
    """``Path2D.smoothed_path_elastic_band`` around the loop: the path of least bending (the sum
    of squared second differences, taken cyclically, so the seam is bent like any other place)
    whose points each move at most ``max_deviation``. Every point may move; none is an end.

    ``SquareBounds`` keeps each point within the axis-aligned square of half-side
    ``max_deviation`` around it; ``OrthogonalBounds`` moves it along the normal of the heading
    from its neighbour before to its neighbour after (across the seam at the first and last
    points), by at most ``|max_deviation|``. Associated values stay with their points. A loop
    of fewer than three points comes back as it is.

    :returns: the loop's points moved, or None where ``Path2D.smoothed_path_elastic_band``
        gives None: a coordinate or ``max_deviation`` that is NaN or infinite, a negative
        ``max_deviation`` with ``SquareBounds`` (the squares are empty), or no optimum
        certified by the solver
    :raises TypeError: an argument of the wrong type
    :raises OverflowError: ``max_deviation`` an int too large for a float
    :warns DegreesWarning: the coordinates look like longitude and latitude (``max_deviation``
        is a length in their unit)
    """
    deviation = band_arguments(path, max_deviation, method)
    warn_if_degrees(path, "smoothed_loop_elastic_band")
    return _native.smoothed_loop_elastic_band(path, deviation, method)


def sub_path_loop(
    path: Path2D,
    start: PointLike | None = None,
    end: PointLike | None = None,
    epsilon: Number = 0.01,
) -> Path2D | None:
    """The part of the loop from ``start`` to ``end``, in the loop's direction, across the seam
    (from the last point over to the first) when ``end`` comes before ``start``.

    Both points are projected onto the nearest point of the loop (every point has one: the
    closing segment counts and there are no ends). ``start=None`` is the first point;
    ``end=None`` is the first point again after the lap, so ``sub_path_loop(path)`` is the whole
    loop, closed. Foot points are inserted unless they coincide within ``epsilon`` (box test, as
    in ``Path2D.sub_path``) with the neighbouring point; associated values are interpolated
    linearly there. When both project to the same place the result is that one point.

    :param path: the loop (a :class:`~trackgeom.Path2D`), as for :func:`resampled_loop`
    :param start: ``[x, y]`` (any sequence of two numbers) or None
    :param end: ``[x, y]`` or None
    :param epsilon: a length
    :returns: the sub-path, a new Path2D, or None for an empty path
    :raises TypeError, ValueError: a point that is not two numbers; ``epsilon`` not a number
    :warns DegreesWarning: the coordinates look like longitude and latitude
    """
    check_path(path)
    eps = number(epsilon, "epsilon")
    warn_if_degrees(path, "sub_path_loop")
    return _native.sub_path_loop(path, start, end, eps)


def curvature_along_loop(
    path: Path2D, scale: Number
) -> np.ndarray[tuple[int], np.dtype[np.float64]]:
    """:func:`trackgeom.curvature.curvature_along` on the loop: the fit around a point near the
    seam takes its neighbours across it, so the first and last points get the curvature of the
    curve there instead of an end's one-sided estimate. One value per point of the path (a
    closing point gets the first point's value).

    :param path: the loop (a :class:`~trackgeom.Path2D`), in metres, as for
        :func:`resampled_loop`
    :param scale: width of the fit, a length > 0
    :returns: float64 array of shape (n,), 1/m, + for a left turn
    :raises TypeError, ValueError: as ``curvature_along``
    :warns DegreesWarning: the coordinates look like longitude and latitude
    """
    check_path(path)
    h = positive_length(scale, "scale")
    n = finite_points(path, "curvature_along_loop")
    warn_if_degrees(path, "curvature_along_loop")
    points = path.points_np.reshape(-1, 2)
    closed = n >= 2 and bool(np.all(points[0] == points[-1]))
    m = n - 1 if closed else n
    if m < 3:
        return _native.curvature_along(path, h)
    loop = points[:m]
    step = np.hypot(*np.diff(np.vstack([loop, loop[:1]]), axis=0).T)
    # Enough points across the seam on either side to fill a window (the window reaches 0.56
    # scale, more where it must widen to hold three other positions), at most one lap.
    reach = 2.0 * HALF_WIDTH_PER_SCALE * h
    before = min(m, int(np.searchsorted(np.cumsum(step[::-1]), reach)) + 4)
    after = min(m, int(np.searchsorted(np.cumsum(step), reach)) + 4)
    padded = np.vstack([loop[m - before :], loop, loop[:after]])
    kappa = _native.curvature_along(Path2D(points=padded), h)[before : before + m]
    return np.append(kappa, kappa[:1]) if closed else kappa
