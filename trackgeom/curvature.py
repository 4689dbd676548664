"""Curvature against path length, on recorded points: unevenly spaced, noisy, repeated.

:attr:`trackgeom.Path2D.curvature` differentiates over the point index, which is right only
for evenly spaced points (the contract of that property). :func:`curvature_along` fits the
points over a stretch of path length instead, so spacing does not matter and the amount of
smoothing is a length you choose.

Needs NumPy (the result is an array).
"""

from __future__ import annotations


import numpy as np

from . import _native
from ._units import Number, check_path, finite_points, positive_length, warn_if_degrees
from .trackgeom import Path2D

__all__ = ["curvature_along", "HALF_WIDTH_PER_SCALE"]

#: The fit's weights fall to zero this many ``scale`` away from the point, on either side.
HALF_WIDTH_PER_SCALE = 0.56


def curvature_along(path: Path2D, scale: Number) -> np.ndarray[tuple[int], np.dtype[np.float64]]:
    """Signed curvature at every point (1/m for coordinates in metres; positive for a left,
    counter-clockwise turn), from a local fit over ``scale`` of path length around the point.

    Around each point, x and y are fitted as cubic polynomials of the path length s (the
    cumulative distance between consecutive points), by least squares weighted with
    ``1 - (u / h)^2`` for a point u away along the path and ``h = 0.56 * scale``: the fit is as
    noisy as an evenly weighted one over ``scale``, and less biased on curves. The curvature is
    ``(x' y'' - y' x'') / (x'^2 + y'^2)^1.5`` of that fit at the point.

    - Spacing may be uneven: the fit is over path length, not over a number of points.
    - Repeated points are one position: they get the same value and add weight there.
    - Where the points are sparser than the window (and at the ends) the window widens until it
      holds at least three other positions.
    - A path with only one distinct position gives NaN everywhere, two give 0.0 (a line), three a
      quadratic fit.

    Choose ``scale`` a few times the noise's reach: with 0.1 m of noise and points every metre,
    15 to 25 m. Larger scales smooth short bends away; smaller ones let the noise through.

    Cost: linear in the number of points times the points in one window (10^6 points with about
    20 in a window take about 0.3 s).

    :param path: the points (a :class:`~trackgeom.Path2D`), in metres (or any length unit; the
        result is in its inverse)
    :param scale: width of the fit, a length > 0
    :returns: one value per point, float64 array of shape (n,)
    :raises TypeError: ``path`` is not a Path2D, ``scale`` not a number
    :raises ValueError: ``scale`` is not positive and finite; a point is not finite
    :warns DegreesWarning: the coordinates look like longitude and latitude
    """
    check_path(path)
    h = positive_length(scale, "scale")
    finite_points(path, "curvature_along")
    warn_if_degrees(path, "curvature_along")
    return _native.curvature_along(path, h)
