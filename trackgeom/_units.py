"""Checks shared by the modules beside Path2D: numbers that must be lengths, paths that must be
Path2D, and coordinates that look like degrees of longitude and latitude (private)."""

from __future__ import annotations

import math
import operator
import warnings
from typing import SupportsFloat, SupportsIndex, Union

from . import _native
from .trackgeom import ElasticBandMethod, Path2D

Number = Union[SupportsFloat, SupportsIndex]


class DegreesWarning(UserWarning):
    """Coordinates that look like longitude and latitude in degrees were given to an operation
    that takes them as lengths (metres): project them first with
    :func:`trackgeom.geo.from_lonlat`."""

    # Shown and pickled as the public name (trackgeom.geo re-exports it).
    __module__ = "trackgeom.geo"


def check_path(path: object, name: str = "path") -> Path2D:
    if not isinstance(path, Path2D):
        raise TypeError(
            f"argument '{name}': expected a trackgeom.Path2D, got {type(path).__name__}"
        )
    return path


def number(value: object, name: str) -> float:
    """A float from a real number (bools and strings refused), with the argument's name."""
    if isinstance(value, (str, bytes, bool)) or value is None:
        raise TypeError(f"argument '{name}': expected a number, got {type(value).__name__}")
    try:
        return float(value)  # type: ignore[arg-type]
    except (TypeError, ValueError):
        try:
            return float(operator.index(value))  # type: ignore[arg-type]
        except TypeError:
            raise TypeError(
                f"argument '{name}': expected a number, got {type(value).__name__}"
            ) from None


def band_arguments(path: object, max_deviation: object, method: object) -> float:
    """Checks the arguments of an elastic band (a path, a number, an ElasticBandMethod) and
    returns the deviation as a float."""
    check_path(path)
    deviation = number(max_deviation, "max_deviation")
    if not isinstance(method, ElasticBandMethod):
        raise TypeError(
            f"argument 'method': expected an ElasticBandMethod, got {type(method).__name__}"
        )
    return deviation


def positive_length(value: object, name: str) -> float:
    v = number(value, name)
    if not (v > 0.0 and math.isfinite(v)):
        raise ValueError(f"argument '{name}': expected a positive, finite length, got {v!r}")
    return v


def non_negative(value: object, name: str) -> float:
    v = number(value, name)
    if not (v >= 0.0 and math.isfinite(v)):
        raise ValueError(f"argument '{name}': expected a finite number >= 0, got {v!r}")
    return v


def looks_like_degrees(min_x: float, max_x: float, min_y: float, max_y: float) -> bool:
    """Whether a bounding box looks like a track in longitude and latitude: inside
    [-180, 180] x [-90, 90], at most 2 units across, and far from the origin compared with its
    size (a track in metres that small and that far out is rare; one in degrees near 0°E 0°N is
    not recognised)."""
    if not all(math.isfinite(v) for v in (min_x, max_x, min_y, max_y)):
        return False
    if min_x < -180.0 or max_x > 180.0 or min_y < -90.0 or max_y > 90.0:
        return False
    extent = max(max_x - min_x, max_y - min_y)
    reach = max(abs(min_x), abs(max_x), abs(min_y), abs(max_y))
    return 0.0 < extent <= 2.0 and reach >= 20.0 * extent


def warn_if_degrees(path: Path2D, operation: str, stacklevel: int = 3) -> None:
    """Warns (DegreesWarning) when the path's coordinates look like degrees."""
    min_x, max_x, min_y, max_y, finite, _ = _native.finite_bounds(path)
    if finite >= 2 and looks_like_degrees(min_x, max_x, min_y, max_y):
        warnings.warn(
            f"{operation}: the coordinates look like degrees of longitude and latitude "
            f"(x {min_x:.6g} .. {max_x:.6g}, y {min_y:.6g} .. {max_y:.6g}), but they are taken as "
            "lengths in metres; project them first with trackgeom.geo.from_lonlat",
            DegreesWarning,
            stacklevel=stacklevel,
        )


def finite_points(path: Path2D, operation: str) -> int:
    """The number of points; ValueError when one of them is not finite."""
    _, _, _, _, finite, count = _native.finite_bounds(path)
    if finite != count:
        raise ValueError(
            f"argument 'path': {operation} needs finite coordinates, and {count - finite} of "
            f"{count} points are not finite (trackgeom.clean.drop_repeated_points drops them)"
        )
    return count
