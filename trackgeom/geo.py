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
PROJ's to a few micrometres); the way back solves for the latitude by iteration. Pure Python
with NumPy; no other dependency.
"""

from __future__ import annotations

import math
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._units import DegreesWarning, Number, number
from .trackgeom import Path2D

__all__ = ["LocalFrame", "from_lonlat", "DegreesWarning", "WGS84_A", "WGS84_F"]

#: WGS84 semi-major axis (metres) and flattening.
WGS84_A = 6378137.0
WGS84_F = 1.0 / 298.257223563

Floats = Union[Sequence[Number], npt.NDArray[Any]]
Array2D = np.ndarray[Tuple[int, int], np.dtype[np.float64]]

_N = WGS84_F / (2.0 - WGS84_F)  # third flattening
_E = 2.0 * math.sqrt(_N) / (1.0 + _N)  # first eccentricity
# Rectifying radius: the meridian arc is A times the rectifying latitude.
_A = WGS84_A / (1.0 + _N) * (1.0 + _N**2 / 4.0 + _N**4 / 64.0)
# Krüger's coefficients: from the conformal sphere to the ellipsoid's projection (alpha) and
# back (beta).
_ALPHA = (
    _N / 2.0 - 2.0 * _N**2 / 3.0 + 5.0 * _N**3 / 16.0,
    13.0 * _N**2 / 48.0 - 3.0 * _N**3 / 5.0,
    61.0 * _N**3 / 240.0,
)
_BETA = (
    _N / 2.0 - 2.0 * _N**2 / 3.0 + 37.0 * _N**3 / 96.0,
    _N**2 / 48.0 + _N**3 / 15.0,
    17.0 * _N**3 / 480.0,
)


def _wrap180(degrees: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    return (degrees + 180.0) % 360.0 - 180.0


def _sine_series(coefficients: Tuple[float, ...], z: npt.NDArray[Any]) -> Tuple[npt.NDArray[Any], npt.NDArray[Any]]:
    """sum c_j sin(2 j z) and its derivative sum 2 j c_j cos(2 j z), for complex z, by
    Clenshaw's recurrence (one complex sine and cosine instead of one per term)."""
    s2 = np.sin(2.0 * z)
    c2 = np.cos(2.0 * z)
    two_c = 2.0 * c2
    # Values: b_j = c_j + 2 cos(2z) b_(j+1) - b_(j+2), sum = b_1 sin(2z). Derivatives: the same
    # recurrence on the cosine series with coefficients 2 j c_j, sum = d_1 cos(2z) - d_2.
    b1 = b2 = d1 = d2 = np.zeros_like(z)
    for j in range(len(coefficients), 0, -1):
        b1, b2 = coefficients[j - 1] + two_c * b1 - b2, b1
        d1, d2 = 2.0 * j * coefficients[j - 1] + two_c * d1 - d2, d1
    return b1 * s2, d1 * c2 - d2


def _forward(dlon: npt.NDArray[np.float64], lat: npt.NDArray[np.float64]) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """Easting and northing (from the equator) for longitudes relative to the central meridian."""
    phi = np.radians(lat)
    lam = np.radians(dlon)
    sin_phi = np.sin(phi)
    # Tangent of the conformal latitude, then the point on the conformal sphere's transverse
    # Mercator projection, zeta' = xi' + i eta'.
    t = np.sinh(np.arctanh(sin_phi) - _E * np.arctanh(_E * sin_phi))
    zp = np.arctan2(t, np.cos(lam)) + 1j * np.arctanh(np.sin(lam) / np.sqrt(1.0 + t * t))
    zeta = zp + _sine_series(_ALPHA, zp)[0]
    return _A * zeta.imag, _A * zeta.real


def _conformal_to_geodetic(tau_p: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    """tan(phi) from tan(chi), chi the conformal latitude, by Newton's method on
    tan(chi) = tau sqrt(1 + sigma^2) - sigma sqrt(1 + tau^2), sigma = sinh(e atanh(e tau /
    sqrt(1 + tau^2))), tau = tan(phi): two steps from tau = tan(chi) / (1 - e^2) reach rounding."""
    e2m = 1.0 - _E * _E
    tau = tau_p / e2m
    for _ in range(2):
        root = np.sqrt(1.0 + tau * tau)
        sigma = np.sinh(_E * np.arctanh(_E * tau / root))
        value = tau * np.sqrt(1.0 + sigma * sigma) - sigma * root
        slope = e2m * np.sqrt(1.0 + value * value) * root / (1.0 + e2m * tau * tau)
        tau = tau - (value - tau_p) / slope
    return tau


def _inverse(x: npt.NDArray[np.float64], y: npt.NDArray[np.float64]) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """Longitude relative to the central meridian and latitude, in degrees, from easting and
    northing (from the equator)."""
    # zeta = zeta' + sum alpha_j sin(2 j zeta'): the beta series gives zeta' to about 1e-11, and
    # one Newton step on the alpha series makes the way back agree with the way there to
    # rounding.
    zeta = (y + 1j * x) / _A
    zp = zeta - _sine_series(_BETA, zeta)[0]
    value, slope = _sine_series(_ALPHA, zp)
    zp = zp - (zp + value - zeta) / (1.0 + slope)
    xi_p, eta_p = zp.real, zp.imag
    # tan of the conformal latitude on the sphere, then the geodetic latitude.
    tau = _conformal_to_geodetic(np.sin(xi_p) / np.hypot(np.sinh(eta_p), np.cos(xi_p)))
    lam = np.arctan2(np.sinh(eta_p), np.cos(xi_p))
    return np.degrees(lam), np.degrees(np.arctan(tau))


def _lonlat_arrays(lon: Floats, lat: Floats) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    lon_a = np.asarray(lon, dtype=np.float64).reshape(-1)
    lat_a = np.asarray(lat, dtype=np.float64).reshape(-1)
    if lon_a.shape != lat_a.shape:
        raise ValueError(f"lon and lat differ in length ({lon_a.shape[0]} and {lat_a.shape[0]})")
    if np.any(np.abs(lat_a) > 90.0):
        raise ValueError("a latitude lies beyond ±90 degrees (are lon and lat swapped?)")
    return lon_a, lat_a


class LocalFrame:
    """A transverse Mercator frame on the WGS84 ellipsoid: x east and y north in metres, with
    the origin (x = y = 0) at longitude ``lon0``, latitude ``lat0``, the central meridian through
    it, and scale 1 on that meridian."""

    def __init__(self, lon0: Number, lat0: Number) -> None:
        lon = number(lon0, "lon0")
        lat = number(lat0, "lat0")
        if not (math.isfinite(lon) and -90.0 <= lat <= 90.0):
            raise ValueError(f"origin ({lon!r}, {lat!r}) is not a finite longitude and a latitude in [-90, 90]")
        self._lon0 = float(_wrap180(np.array(lon)))
        self._lat0 = lat
        _, y0 = _forward(np.zeros(1), np.array([lat]))
        self._y0 = float(y0[0])

    @property
    def origin(self) -> Tuple[float, float]:
        """``(lon0, lat0)`` in degrees."""
        return (self._lon0, self._lat0)

    def __repr__(self) -> str:
        return f"LocalFrame(lon0={self._lon0!r}, lat0={self._lat0!r})"

    def to_local(self, lon: Floats, lat: Floats) -> Array2D:
        """Points ``[x, y]`` in metres (shape (n, 2)) for longitudes and latitudes in degrees.

        NaN in, NaN out. Longitudes are taken modulo 360.

        :raises ValueError: ``lon`` and ``lat`` differ in length, or a latitude is beyond ±90
        """
        lon_a, lat_a = _lonlat_arrays(lon, lat)
        x, y = _forward(_wrap180(lon_a - self._lon0), lat_a)
        return np.column_stack((x, y - self._y0))

    def to_lonlat(self, points: Union[Path2D, Sequence[Sequence[Number]], npt.NDArray[Any]]) -> Array2D:
        """Longitude and latitude in degrees (shape (n, 2), ``[lon, lat]`` per row) of points
        ``[x, y]`` in metres of this frame: a Path2D, a sequence of pairs or an array of shape
        (n, 2).

        :raises ValueError: the points are not pairs
        """
        xy = points.points_np if isinstance(points, Path2D) else np.asarray(points, dtype=np.float64)
        if xy.ndim != 2 or (xy.shape[1] != 2 and xy.shape[0] != 0):
            raise ValueError(f"argument 'points': expected points of shape (n, 2), got {xy.shape}")
        xy = xy.reshape(-1, 2)
        dlon, lat = _inverse(xy[:, 0], xy[:, 1] + self._y0)
        return np.column_stack((_wrap180(dlon + self._lon0), lat))


def _centre(lon: npt.NDArray[np.float64], lat: npt.NDArray[np.float64]) -> Tuple[float, float]:
    """The middle of the track's extent: longitudes unwrapped around the first finite one (so a
    track across the antimeridian has its middle there too)."""
    finite = np.isfinite(lon) & np.isfinite(lat)
    if not finite.any():
        raise ValueError("no point has a finite longitude and latitude")
    lon_f = lon[finite]
    lat_f = lat[finite]
    unwrapped = lon_f[0] + _wrap180(lon_f - lon_f[0])
    return (
        float(_wrap180(np.array((unwrapped.min() + unwrapped.max()) / 2.0))),
        float((lat_f.min() + lat_f.max()) / 2.0),
    )


def from_lonlat(
    lon: Floats, lat: Floats, origin: Optional[Tuple[Number, Number]] = None
) -> Tuple[Path2D, LocalFrame]:
    """A path in metres from WGS84 longitudes and latitudes in degrees, and its frame.

    The frame is a transverse Mercator projection centred on ``origin`` (``(lon0, lat0)``;
    default: the middle of the track's extent), so that lengths, headings and curvatures come out
    true to about 1e-6 within 10 km and 1e-4 within 90 km of the origin. Keep the frame to
    project more points the same way (:meth:`LocalFrame.to_local`) or to take results back
    (:meth:`LocalFrame.to_lonlat`).

    NaN coordinates give NaN points (:func:`trackgeom.clean.drop_repeated_points` drops them).

    :param lon: longitudes in degrees (sequence or array)
    :param lat: latitudes in degrees, as many
    :param origin: ``(lon0, lat0)`` of the frame, or None
    :returns: ``(path, frame)``
    :raises ValueError: ``lon`` and ``lat`` differ in length; a latitude beyond ±90; no finite
        point (without ``origin``)
    """
    lon_a, lat_a = _lonlat_arrays(lon, lat)
    if origin is None:
        frame = LocalFrame(*_centre(lon_a, lat_a))
    else:
        lon0, lat0 = origin
        frame = LocalFrame(lon0, lat0)
    return Path2D(points=frame.to_local(lon_a, lat_a)), frame
