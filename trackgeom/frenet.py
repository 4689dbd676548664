"""Where along a path, and how far to the side: a curvilinear (Frenet) frame.

A :class:`FrenetFrame` describes every point of the plane by its *station* ``s``, the path length
from the path's first point to the nearest point of the path (the *foot point*), and its signed
lateral *offset* ``d``: positive to the left of the direction of travel, negative to the right,
with ``|d|`` the distance to the foot point. The frame indexes the path's segments once, so that
locating a point costs about log n for a path of n points::

    import numpy as np
    from trackgeom.frenet import FrenetFrame

    frame = FrenetFrame(lane_centre_line)             # a Path2D or an (n, 2) array of points
    where = frame.locate(gps_fixes)                   # all fixes in one call
    where.s, where.d                                  # station and side of each fix
    frame.to_cartesian(where.s, np.zeros(len(where.s)))   # the foot points again

All results are new NumPy arrays, so this module needs NumPy (``pip install numpy``). Inputs are
array-likes: NumPy arrays of any numeric type, lists or tuples.
"""

from __future__ import annotations

import math
import operator
from collections import abc
from typing import Any, NamedTuple, SupportsFloat, SupportsIndex, Union, final
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

from . import _native
from .trackgeom import Path2D

__all__ = ["FrenetFrame", "Location"]

_Number = Union[SupportsFloat, SupportsIndex]
_NumberArray = npt.NDArray[Union[np.floating[Any], np.integer[Any], np.bool_]]
_Floats = Union[Sequence[_Number], _NumberArray]
_Points = Union[Sequence[Union[Sequence[_Number], _NumberArray]], _NumberArray]
_Array1D = np.ndarray[tuple[int], np.dtype[np.float64]]
_Array2D = np.ndarray[tuple[int, int], np.dtype[np.float64]]
_IndexArray = np.ndarray[tuple[int], np.dtype[np.int64]]


class Location(NamedTuple):
    """Where points lie in a frame: one entry per point (``FrenetFrame.locate``, ``track``).

    A point that is not located (NaN or infinite, or farther than ``max_distance``) has NaN in
    ``s``, ``d``, ``distance`` and ``foot`` and -1 as its ``segment``.
    """

    #: Station: path length from the path's first point to the foot point (in [0, length) on a
    #: loop).
    s: _Array1D
    #: Signed lateral offset: + to the left of the direction of travel, - to the right. Where
    #: the foot point is a vertex, the side of the mean direction of the segments that meet there
    #: (beyond the tip of a sharp turn: its outer side).
    d: _Array1D
    #: Distance from the point to its foot point (``abs(d)``).
    distance: _Array1D
    #: Index of the segment holding the foot point (from point ``segment`` to the next one; on
    #: a loop the last segment closes it). A foot point on a vertex is on the segment that
    #: starts there, at the end of an open path on the last one.
    segment: _IndexArray
    #: The foot points: the nearest points of the path, one row per point.
    foot: _Array2D


@final
class FrenetFrame:
    """A curvilinear frame along a path: stations and signed lateral offsets.

    The path's points are copied and its segments indexed once: the frame never changes.
    Repeated points (zero-length segments) are harmless.

    :param path: the reference line, in the order of travel: a :class:`~trackgeom.Path2D`, or
        an (n, 2) array-like of points (a NumPy array of any numeric dtype, or a sequence of
        pairs), in a length unit.
    :param closed: ``True`` (keyword-only) to treat the path as a loop: the segment from the
        last point back to the first is part of it (unless the two coincide), and stations wrap
        at the loop's length.
    :raises ValueError: fewer than 2 distinct points; a NaN or infinite coordinate; a point
        that is not a pair
    :raises TypeError: ``path`` is not a Path2D or a sequence of points; ``closed`` is not a
        bool
    """

    __slots__ = ("_index", "_path")

    def __init__(self, path: Path2D | _Points, *, closed: bool = False) -> None:
        self._index = _native.FrenetIndex(path, closed)
        # For values carried by the path (values_at with a handle); its points never change.
        self._path: Path2D | None = path if isinstance(path, Path2D) else None

    @property
    def length(self) -> float:
        """The path's length (the loop's, closing segment included, when closed), in the
        unit of its coordinates."""
        return self._index.length

    @property
    def closed(self) -> bool:
        """Whether the path is a loop."""
        return self._index.closed

    def __repr__(self) -> str:
        return (
            f"FrenetFrame({self._index.point_count} points, length={self.length!r}, "
            f"closed={self.closed})"
        )

    def locate(self, points: _Points, *, max_distance: _Number = math.inf) -> Location:
        """Locates points on the whole path.

        The foot point of each point is the nearest point of the path, on a segment or on a
        vertex (just outside a corner, the vertex is nearest). Among equally near foot points the
        lowest station wins.

        :param points: an (N, 2) array-like of points, in any order (N may be 0).
        :param max_distance: a length >= 0 (keyword-only): points farther than this from the
            path are not located (NaN).
        :returns: the points' :class:`Location`: arrays of shape (N,), ``foot`` (N, 2).
        :raises TypeError: ``points`` is not a sequence of points; ``max_distance`` is not a
            number
        :raises ValueError: a point that is not a pair; ``max_distance`` negative or NaN
        """
        return Location(*self._index.locate(points, max_distance))

    def track(
        self, points: _Points, *, max_jump: _Number, max_distance: _Number = math.inf
    ) -> Location:
        """Locates a time-ordered trace, each point near the station of the one before.

        The first point is located on the whole path; each next one on the part of the path
        whose stations lie within ``max_jump`` of the last located point's station (wrapping on
        a loop). Where that part holds nothing within ``max_distance``, the point is located on
        the whole path again. On a route that comes back along itself (out and back, a loop
        with a return leg nearby) this keeps a vehicle on the leg it drives, where
        :meth:`locate` would jump to whichever leg is nearer.

        :param points: an (N, 2) array-like of points, in the order they were recorded.
        :param max_jump: how far along the path a point may be from the previous one (a length
            >= 0, keyword-only, required): the distance driven between two points, with a
            margin.
        :param max_distance: a length >= 0 (keyword-only): points farther than this from the
            path are not located (NaN); it also decides when the search falls back to the whole
            path, so the default (infinity) never falls back.
        :returns: the points' :class:`Location`: arrays of shape (N,), ``foot`` (N, 2).
        :raises TypeError: ``points`` is not a sequence of points; ``max_jump`` missing or not
            a number; ``max_distance`` not a number
        :raises ValueError: a point that is not a pair; ``max_jump`` or ``max_distance``
            negative or NaN
        """
        return Location(*self._index.track(points, max_jump, max_distance))

    def to_cartesian(self, s: _Floats, d: _Floats) -> _Array2D:
        """The points at stations ``s`` and lateral offsets ``d``: the inverse of :meth:`locate`.

        Each point is the point of the path at station s, moved by d along the left normal of the
        segment holding s (at a vertex, the segment that starts there). ``to_cartesian(loc.s,
        loc.d)`` gives the located points back wherever their foot point lies inside a segment.

        :param s: stations, a one-dimensional array-like of N numbers; on an open path each in
            [0, length], on a loop any finite station (wrapped). NaN gives NaN.
        :param d: lateral offsets (+ left), one per station.
        :returns: a float64 array of shape (N, 2).
        :raises ValueError: a station outside [0, length] of an open path, an infinite station;
            ``d`` not of the length of ``s``
        :raises TypeError: ``s`` or ``d`` is not a sequence of numbers (a single number too)
        """
        return self._index.to_cartesian(s, d)

    def values_at(self, s: _Floats, values: SupportsIndex | _Floats) -> _Array1D:
        """Values given per path point (speed limits, lane widths, time stamps), interpolated
        linearly along the path at stations ``s``.

        :param s: stations, as for :meth:`to_cartesian`.
        :param values: one number per point of the path as given (a sequence or a
            one-dimensional array), or the handle (an int) of associated values of the
            :class:`~trackgeom.Path2D` the frame was made from
            (``Path2D.add_associated_values``). On a loop the closing segment runs from the last
            point's value to the first one's.
        :returns: a float64 array of shape (N,).
        :raises ValueError: not one value per point; a handle the path does not have; a
            station refused as by :meth:`to_cartesian`
        :raises TypeError: a handle given to a frame not made from a Path2D; a float handle
        :raises OverflowError: a negative handle
        """
        if isinstance(values, (abc.Sequence, np.ndarray)):
            return self._index.values_at(s, values)
        handle = operator.index(values)
        if self._path is None:
            raise TypeError(
                "argument 'values': a handle needs a frame made from a Path2D; "
                "pass one value per point instead"
            )
        carried = self._path.associated_value_np(handle)
        if carried is None:
            raise ValueError(
                f"argument 'values': the path has no associated values with handle {handle}"
            )
        return self._index.values_at(s, carried)
