"""Longitude and latitude to local metres and back.

trackgeom measures in the unit of the coordinates, so a track in degrees must be projected
before anything else: a degree of latitude is 111 km, and "resample every metre" on degrees
means nothing. :func:`from_lonlat` projects WGS84 longitude and latitude into a transverse
Mercator frame centred on the track, where lengths are true to about 1e-6 within 10 km of the
centre and to 1e-4 within 90 km (the scale grows as ``1 + (x / R)^2 / 2`` with the distance x
from the central meridian, R about 6371 km); :meth:`LocalFrame.to_lonlat` takes points back.

Web Mercator (the map tiles' projection) is not a substitute: its scale is ``1 / cos(latitude)``,
+42 % at 45° and +100 % at 60°.

The projection is Krüger's series for the transverse Mercator projection of an ellipsoid, to
the third order in the third flattening n (within 100 km of the central meridian it agrees with
PROJ's to a few micrometres); the way back solves for the latitude by iteration. Native code,
about twice as fast as PROJ through pyproj; no dependency but NumPy.
"""

from __future__ import annotations

import math
from typing import Any, Union
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

from . import _native
from ._units import DegreesWarning, Number, number
from .trackgeom import Path2D

__all__ = ["LocalFrame", "from_lonlat", "DegreesWarning", "WGS84_A", "WGS84_F"]

#: WGS84 semi-major axis (metres).
WGS84_A = 6378137.0
#: WGS84 flattening.
WGS84_F = 1.0 / 298.257223563

Floats = Union[Sequence[Number], npt.NDArray[Any]]
Array2D = np.ndarray[tuple[int, int], np.dtype[np.float64]]


def _wrap180(degrees: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    return (degrees + 180.0) % 360.0 - 180.0


def _lonlat_arrays(
    lon: Floats, lat: Floats
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    lon_a = np.asarray(lon, dtype=np.float64).reshape(-1)
    lat_a = np.asarray(lat, dtype=np.float64).reshape(-1)
    if lon_a.shape != lat_a.shape:
        raise ValueError(f"lon and lat differ in length ({lon_a.shape[0]} and {lat_a.shape[0]})")
    return lon_a, lat_a


class LocalFrame:
    """A transverse Mercator frame on the WGS84 ellipsoid: x east and y north in metres, with
    the origin (x = y = 0) at longitude ``lon0``, latitude ``lat0``, the central meridian through
    it, and scale 1 on that meridian.

    :param lon0: longitude of the origin in degrees, any finite number (taken modulo 360)
    :param lat0: latitude of the origin in degrees, in [-90, 90]
    :raises TypeError: ``lon0`` or ``lat0`` is not a number
    :raises ValueError: ``lon0`` not finite, or ``lat0`` outside [-90, 90]
    """

    def __init__(self, lon0: Number, lat0: Number) -> None:
        lon = number(lon0, "lon0")
        lat = number(lat0, "lat0")
        if not (math.isfinite(lon) and -90.0 <= lat <= 90.0):
            raise ValueError(
                f"origin ({lon!r}, {lat!r}) is not a finite longitude and a latitude in [-90, 90]"
            )
        self._lon0 = float(_wrap180(np.array(lon)))
        self._lat0 = lat
        self._y0 = float(_native.lonlat_to_local([0.0], [lat], 0.0, 0.0)[0, 1])

    @property
    def origin(self) -> tuple[float, float]:
        """``(lon0, lat0)`` in degrees."""
        return (self._lon0, self._lat0)

    def __repr__(self) -> str:
        return f"LocalFrame(lon0={self._lon0!r}, lat0={self._lat0!r})"

    def to_local(self, lon: Floats, lat: Floats) -> Array2D:
        """Points ``[x, y]`` in metres (shape (n, 2)) for longitudes and latitudes in degrees.

        NaN in, NaN out. Longitudes are taken modulo 360.

        :param lon: longitudes in degrees: a number, a sequence or an array (flattened)
        :param lat: latitudes in degrees, as many
        :returns: a float64 array of shape (n, 2)
        :raises ValueError: ``lon`` and ``lat`` differ in length, a latitude is beyond ±90, or a
            value is not a number
        """
        lon_a, lat_a = _lonlat_arrays(lon, lat)
        return _native.lonlat_to_local(lon_a, lat_a, self._lon0, self._y0)

    def to_lonlat(self, points: Path2D | Sequence[Sequence[Number]] | npt.NDArray[Any]) -> Array2D:
        """Longitude and latitude in degrees (shape (n, 2), ``[lon, lat]`` per row) of points
        ``[x, y]`` in metres of this frame: a Path2D, a sequence of pairs or an array of shape
        (n, 2).

        :returns: a float64 array of shape (n, 2); NaN in, NaN out
        :raises ValueError: the points are not pairs (an empty list too: pass an array of shape
            (0, 2))
        """
        xy = (
            points.points_np if isinstance(points, Path2D) else np.asarray(points, dtype=np.float64)
        )
        if xy.ndim != 2 or (xy.shape[1] != 2 and xy.shape[0] != 0):
            raise ValueError(f"argument 'points': expected points of shape (n, 2), got {xy.shape}")
        return _native.local_to_lonlat(xy.reshape(-1, 2), self._lon0, self._y0)


def from_lonlat(
    lon: Floats, lat: Floats, origin: tuple[Number, Number] | None = None
) -> tuple[Path2D, LocalFrame]:
    """A path in metres from WGS84 longitudes and latitudes in degrees, and its frame.

    The frame is a transverse Mercator projection centred on ``origin`` (``(lon0, lat0)``;
    default: the middle of the track's extent), so that lengths, headings and curvatures come out
    true to about 1e-6 within 10 km and 1e-4 within 90 km of the origin. Keep the frame to
    project more points the same way (:meth:`LocalFrame.to_local`) or to take results back
    (:meth:`LocalFrame.to_lonlat`).

    NaN coordinates give NaN points (:func:`trackgeom.clean.drop_repeated_points` drops them).

    :param lon: longitudes in degrees (a sequence or an array, flattened)
    :param lat: latitudes in degrees, as many
    :param origin: ``(lon0, lat0)`` of the frame in degrees, or None
    :returns: ``(path, frame)``: a new :class:`~trackgeom.Path2D` of n points (x east, y north,
        in metres) and its :class:`LocalFrame`
    :raises ValueError: ``lon`` and ``lat`` differ in length; a latitude beyond ±90; no finite
        point (without ``origin``); an origin that is not a pair, or that :class:`LocalFrame`
        refuses
    :raises TypeError: an origin coordinate that is not a number
    """
    lon_a, lat_a = _lonlat_arrays(lon, lat)
    if origin is None:
        # The middle of the track's extent: longitudes unwrapped around the first finite one (so
        # that a track across the antimeridian has its middle there too).
        centre = _native.lonlat_centre(lon_a, lat_a)
        if centre is None:
            raise ValueError("no point has a finite longitude and latitude")
        frame = LocalFrame(*centre)
    else:
        lon0, lat0 = origin
        frame = LocalFrame(lon0, lat0)
    return Path2D(points=frame.to_local(lon_a, lat_a)), frame
