"""Why an operation gave None: a short sentence instead of a silent None.

Operations that may find nothing return None by contract (``Path2D.smoothed_path_elastic_band``
among them), which leaves the caller guessing. The functions here take the same arguments, run
the same checks and computation, and say what stopped it.
"""

from __future__ import annotations

import math

import numpy as np

from . import _native
from ._units import Number, band_arguments, warn_if_degrees
from .trackgeom import ElasticBandMethod, Path2D

__all__ = ["elastic_band"]

_SOLVER_REASONS = {
    "max_iterations": "the solver stopped at its iteration limit (1000) before it converged",
    "numerical_error": "the solver ran into numerical trouble (badly scaled or degenerate points)",
    "invalid_data": "the problem holds a NaN or infinite number, so the solver was not called",
}


def elastic_band(
    path: Path2D,
    max_deviation: Number,
    method: ElasticBandMethod = ElasticBandMethod.OrthogonalBounds,
) -> str | None:
    """None when ``path.smoothed_path_elastic_band(max_deviation, method)`` gives a path;
    otherwise a short sentence saying why it gives None (or, for a path without points, why it
    raises FatalError).

    The reasons, checked in this order: the path has no points; a coordinate is NaN or infinite
    (the first such point is named); ``max_deviation`` is NaN or infinite, or negative with
    ``SquareBounds`` (no room inside the squares), on three or more points (a path of one or two
    points has no interior point to move, and always solves); and otherwise the solver's own
    outcome (iteration limit, numerical trouble). The band is solved once to find out, so this
    costs what the band costs.

    :param path: the path (a :class:`~trackgeom.Path2D`)
    :param max_deviation: a length (a float or an int), as for ``smoothed_path_elastic_band``
    :param method: an :class:`~trackgeom.ElasticBandMethod`
    :returns: None, or the reason as a str of one sentence
    :raises TypeError: an argument of the wrong type
    :warns DegreesWarning: the coordinates look like longitude and latitude (``max_deviation``
        is a length in their unit)
    """
    deviation = band_arguments(path, max_deviation, method)
    _, _, _, _, finite, count = _native.finite_bounds(path)
    if count == 0:
        return "the path has no points (smoothed_path_elastic_band raises FatalError on it)"
    if finite != count:
        points = path.points_np
        first = int(np.flatnonzero(~np.isfinite(points).all(axis=1))[0])
        return (
            f"{count - finite} of {count} points are not finite, the first at index {first} "
            f"({float(points[first, 0])!r}, {float(points[first, 1])!r}); drop them first "
            "(trackgeom.clean.drop_repeated_points)"
        )
    if not math.isfinite(deviation) and count >= 3:
        return f"max_deviation is {deviation!r}: it must be a finite length"
    if method == ElasticBandMethod.SquareBounds and deviation < 0.0 and count >= 3:
        return (
            f"max_deviation is negative ({deviation!r}): with SquareBounds each interior point "
            "must stay in a square of half side max_deviation, which is empty"
        )
    warn_if_degrees(path, "elastic_band")
    status = _native.elastic_band_status(path, deviation, method)
    if status == "solved":
        return None
    return _SOLVER_REASONS.get(status, f"the solver stopped with status {status}")
