"""Cleaning recorded points before any geometry: repeated and non-finite points, time order,
fixes that would need an impossible speed, and stops.

A raw GNSS or ADS-B track comes as fixes with time stamps: some repeated (a receiver sending the
same fix again, a vehicle standing still), some out of order (a feed recorded in parts), some
impossible (a jump of a kilometre in a second). :func:`clean_track` uses the time stamps to put
that right in one pass; :func:`drop_repeated_points` does the part that needs no time.

Associated values travel with the points: the kept points keep their values, under the same
handles. Needs NumPy (indices, times and speeds are arrays).
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Union
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

from . import _native
from ._units import Number, check_path, non_negative, warn_if_degrees
from .trackgeom import Path2D

__all__ = ["CleanTrack", "clean_track", "drop_repeated_points"]

Array1D = np.ndarray[tuple[int], np.dtype[np.float64]]
Indices = np.ndarray[tuple[int], np.dtype[np.int64]]
Times = Union[Sequence[float], npt.NDArray[Any]]


def drop_repeated_points(path: Path2D, tolerance: Number = 0.0) -> tuple[Path2D, Indices]:
    """The path without repeated and non-finite points, and the indices of the points kept.

    A point is dropped when it lies within ``tolerance`` (Euclidean distance; with 0.0, when it
    equals) the last point kept, or when a coordinate is NaN or infinite. The first finite point
    is always kept. Associated values are kept at the same indices, under the same handles.

    :param path: the path (a :class:`~trackgeom.Path2D`)
    :param tolerance: a distance >= 0, in the unit of the coordinates (a float or an int)
    :returns: ``(new_path, kept)``: a new Path2D of the m kept points, and ``kept``, an int64
        array of shape (m,) of their input indices, ascending
    :raises TypeError: ``path`` is not a Path2D, ``tolerance`` not a number
    :raises ValueError: ``tolerance`` is negative or not finite
    :warns DegreesWarning: a positive ``tolerance`` on coordinates that look like degrees
    """
    check_path(path)
    tol = non_negative(tolerance, "tolerance")
    if tol > 0.0:
        warn_if_degrees(path, "drop_repeated_points")
    return _native.drop_repeated_points(path, tol)


@dataclass(frozen=True)
class CleanTrack:
    """What :func:`clean_track` returns."""

    #: The kept fixes in time order. Its associated values are the input's at the kept fixes,
    #: followed by the time stamps (handle :attr:`times_handle`).
    path: Path2D
    #: Handle of the time stamps among the associated values of :attr:`path`.
    times_handle: int
    #: Time stamp of every kept fix (seconds, float64).
    times: Array1D
    #: Index in the input of every kept fix (int64).
    kept: Indices
    #: Speed at every kept fix (m/s for coordinates in metres): the path to the neighbouring
    #: fixes over their time apart; one-sided at the ends, NaN for a single fix.
    speed: Array1D
    #: Stops: ``(first, last)`` index ranges of :attr:`path` (both included) where the speed
    #: stays below ``stop_speed`` for at least ``min_stop_duration``. Empty without ``stop_speed``.
    stops: list[tuple[int, int]]


def _seconds(times: Times, count: int) -> npt.NDArray[np.float64]:
    array = np.asarray(times)
    if array.dtype.kind == "M":  # datetime64: seconds since the epoch
        array = array.astype("datetime64[ns]").astype(np.int64).astype(np.float64) / 1e9
    elif array.dtype.kind == "m":
        array = array.astype("timedelta64[ns]").astype(np.int64).astype(np.float64) / 1e9
    elif array.dtype.kind not in "fiub":
        raise TypeError(
            f"argument 'times': expected numbers or datetime64 values, got {array.dtype}"
        )
    array = np.ascontiguousarray(array, dtype=np.float64)
    if array.ndim != 1 or array.shape[0] != count:
        raise ValueError(
            f"argument 'times': expected one time per point ({count}), got shape {array.shape}"
        )
    return array


def clean_track(
    path: Path2D,
    times: Times,
    *,
    max_speed: Number | None = None,
    stop_speed: Number | None = None,
    min_stop_duration: Number = 0.0,
) -> CleanTrack:
    """A time-stamped track cleaned: in time order, without repeated or impossible fixes.

    In this order:

    1. fixes with a NaN or infinite time or coordinate are dropped;
    2. the fixes are sorted by time (stably: equal times keep their input order);
    3. walking in time order, a fix is dropped when its time equals that of the last kept fix,
       when its position equals that of the last kept fix, or, with ``max_speed``, when reaching
       it from the last kept fix would need a higher speed. That speed is measured from the last
       time the track was at the last kept position (its repeats count: a false fix in the middle
       of a stop is a jump, not a slow move over the stop). The first usable fix is always kept,
       and so is a jump that the speed allows (an outlier kept makes the next fixes look too
       fast: check ``kept``);
    4. the speed at every kept fix is computed from its neighbours, and with ``stop_speed`` the
       stops are found.

    Cost: one pass, plus a sort when the fixes are not in time order.

    :param path: the fixes (a :class:`~trackgeom.Path2D`), in metres (project longitude and
        latitude first: :func:`trackgeom.geo.from_lonlat`)
    :param times: one time stamp per point, a one-dimensional sequence or array: seconds (any
        numbers), NumPy datetime64 values (converted to seconds since 1970) or timedelta64
        values (to seconds)
    :param max_speed: drop fixes faster than this from the last kept one (m/s, >= 0), or None
    :param stop_speed: report stops below this speed (m/s, >= 0), or None
    :param min_stop_duration: the shortest stop reported (seconds, >= 0)
    :returns: :class:`CleanTrack`
    :raises TypeError: ``path`` is not a Path2D; ``times`` neither numbers nor datetime64 /
        timedelta64; a speed or duration not a number; the options given by position
    :raises ValueError: ``times`` has not one value per point; a speed or duration is negative
        or not finite
    :warns DegreesWarning: the coordinates look like longitude and latitude
    """
    check_path(path)
    options = {
        "max_speed": None if max_speed is None else non_negative(max_speed, "max_speed"),
        "stop_speed": None if stop_speed is None else non_negative(stop_speed, "stop_speed"),
    }
    duration = non_negative(min_stop_duration, "min_stop_duration")
    _, _, _, _, _, count = _native.finite_bounds(path)
    seconds = _seconds(times, count)
    warn_if_degrees(path, "clean_track")
    cleaned, handle, kept, kept_times, speed, stops = _native.clean_track(
        path, seconds, options["max_speed"], options["stop_speed"], duration
    )
    return CleanTrack(
        path=cleaned, times_handle=handle, times=kept_times, kept=kept, speed=speed, stops=stops
    )
